#pragma once
// The base failure type of the system. Every failure is raised as an Exception or
// a type derived from it, and carries an 8-bit (ANSI) message text.
//
// Derived types are declared with RTL_DECLARE_EXCEPTION; they add no fields and
// report their own class name, which the last-chance report shows.

#include <exception>
#include <string>
#include <utility>

namespace rtl {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

}  // namespace rtl

#define RTL_DECLARE_EXCEPTION(Name)                                               \
    class Name : public ::rtl::Exception {                                        \
    public:                                                                       \
        using ::rtl::Exception::Exception;                                        \
        const char* ClassName() const noexcept override { return #Name; }         \
    }
