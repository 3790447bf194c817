#pragma once

#include <vorn/os/Searchable.h>

namespace vorn::os {

/// An object that is set up from options. Its owner's thread calls it.
class IConfig {
public:
    virtual bool open(Searchable& /*config*/) { return true; }
    virtual bool close() { return true; }
    /// Changes the options of an open object. Gives false when it cannot.
    virtual bool configure(Searchable& /*config*/) { return false; }

    // In the table of virtual functions the destructor comes after the operations.
    virtual ~IConfig() = default;
};

} // namespace vorn::os
