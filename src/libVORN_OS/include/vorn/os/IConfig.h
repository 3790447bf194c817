#pragma once

#include <vorn/os/Searchable.h>

namespace vorn::os {

/// An object that is set up from options. Its owner's thread calls it.
class IConfig {
public:
    virtual ~IConfig() = default;

    virtual bool open(Searchable& /*config*/) { return true; }
    virtual bool close() { return true; }
    /// Changes the options of an open object. Gives false when it cannot.
    virtual bool configure(Searchable& /*config*/) { return false; }
};

} // namespace vorn::os
