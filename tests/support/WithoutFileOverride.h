#pragma once

// For a scope, file permissions hold for this process even when it runs as root: the capabilities
// that pass over them are taken out of the effective set and put back at the end. As an ordinary
// user it changes nothing. Tests of read-only folders and files use it, since CI runs as root.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    unsigned effective_[2] = {0, 0};
    bool changed_ = false;
};
