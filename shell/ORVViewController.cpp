/*
 * Layout runs the base class's pass first, then the navigation controller's, which is skipped when
 * navigationController() gives null.
 */
#include "shell/ORVViewController.h"

#include "ui/NavigationController.h"

ORVViewController::~ORVViewController() = default;

void ORVViewController::setTopMargin(double /*margin*/) {}

void ORVViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (auto* navigation = navigationController()) {
        navigation->viewDidLayoutSubviews();
    }
}
