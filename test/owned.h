#ifndef PALINDROME_TEST_OWNED_H
#define PALINDROME_TEST_OWNED_H

#include "set_up.h"

// A C library object with an init call and a destroy call that return 0 or
// an error number, as posix_spawn's and pthread's attribute objects have:
// initialised when constructed, or the construction throws; destroyed when
// it goes out of scope, including when the code that sets it up further
// throws.
template <class Object>
class Owned {
public:
    using Call = int (*)(Object*);

    Owned(Call init, const char* initName, Call destroy, const char* destroyName)
        : destroy_(destroy), destroyName_(destroyName)
    {
        check(init(&object_), initName);
    }
    ~Owned() { expectSucceeded(destroy_(&object_), destroyName_); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&&) = delete;
    Owned& operator=(Owned&&) = delete;

    [[nodiscard]] Object* get() { return &object_; }
    [[nodiscard]] const Object* get() const { return &object_; }

private:
    Object object_{};
    Call destroy_;
    const char* destroyName_;
};

#endif
