/*
 * Hands out the one process-wide Device, built on first use, and forwards version and model
 * questions to core::Platform.
 */
#include "ui/Device.h"

#include "core/Platform.h"

namespace ui {

Device& Device::currentDevice() {
    static Device device;
    return device;
}

std::string Device::systemVersion() const { return core::Platform::systemVersion(); }

std::string Device::model() const { return core::Platform::deviceModel(); }

bool Device::isIOS7OrLater() { return core::Platform::isIOS7OrLater(); }

} // namespace ui
