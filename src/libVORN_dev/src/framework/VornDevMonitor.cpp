#include "VornDevMonitor.h"

#include <vorn/os/impl/Text.h>

namespace vorn::dev {

void VornDevMonitor::report(const os::SearchReport& report, std::string_view context) {
    std::string key = os::impl::concat(context, '.', report.key);
    if (key.starts_with('.')) {
        key.erase(0, 1);
    }
    if (!present.check(key)) {
        present.put(key, "present");
        order.addString(key);
    }
    if (report.isFound) {
        actual.put(key, report.value);
    } else if (report.isComment) {
        comment.put(key, report.value);
    } else if (report.isDefault) {
        fallback.put(key, report.value);
    }
}

} // namespace vorn::dev
