#pragma once
// Owners of the objects that C libraries hand out (libxml2 documents, OpenSSL keys, NSS
// certificates, PCRE2 patterns, ...): each is released once, by its library's own free function,
// when its owner goes. Header only, so every layer can hold them without linking anything more.
#include <memory>

namespace platform {

// Calls Free on what it is given; a C library's free function never throws.
template <auto Free> struct Deleter
{
    template <typename T> void operator()(T *object) const noexcept { Free(object); }
};

// A T that Free releases: Owned<xmlDoc, xmlFreeDoc>.
template <typename T, auto Free> using Owned = std::unique_ptr<T, Deleter<Free>>;

} // namespace platform
