/*
 * Asks the application delegate afresh at each call and keeps nothing; the cast to
 * ORVReachabilityProviding gives null for a missing delegate or one of another kind.
 */
#include "screens/ORVCatalogueReachability.h"

#include "playback/ORVReachabilityProviding.h"
#include "ui/Application.h"
#include "ui/ApplicationDelegate.h"

net::NetworkStatus ORVCatalogueReachabilityStatus() {
    const auto delegate = ui::Application::sharedApplication().delegate();
    const auto* provider = dynamic_cast<const ORVReachabilityProviding*>(delegate.get());
    if (provider == nullptr || !provider->reachability()) {
        return net::NetworkStatus::notReachable;
    }
    return provider->reachability()->currentReachabilityStatus();
}
