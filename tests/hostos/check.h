/*
 * Collects test cases before main() starts and runs them in the order they were registered.
 * TEST_CASE defines a function and a static Register object whose constructor adds it to cases();
 * CHECK_MAIN supplies a main() that calls runAll(). A failed check prints its place and raises
 * failures(), but the case goes on.
 */
#pragma once

// A small test runner for the host's operating-system layer. It has no Qt in it, so the same test
// programs run natively and, cross-built for Windows, under Wine.

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Kasumiba::HostOs::Check {

struct Case
{
    // Points at the literal the macro makes from the case's name, so nothing has to own it.
    const char *name;
    void (*run)();
};

inline std::vector<Case> &cases()
{
    // A static inside the function exists from the first call, so Register objects can use it
    // whatever order static objects are built in.
    static std::vector<Case> all;
    return all;
}

inline int &failures()
{
    static int count = 0;
    return count;
}

struct Register
{
    Register(const char *name, void (*run)()) { cases().push_back({name, run}); }
};

inline void fail(const char *file, int line, const std::string &what)
{
    ++failures();
    std::fprintf(stderr, "FAIL %s:%d: %s\n", file, line, what.c_str());
}

template<typename T>
std::string show(const T &value)
{
    std::ostringstream out;
    // Quotes make an empty string or trailing spaces visible in a report.
    if constexpr (std::is_same_v<T, std::string>) {
        out << '"' << value << '"';
    } else if constexpr (requires { out << value; }) {
        out << value;
    } else {
        out << "(value)";
    }
    return out.str();
}

inline int runAll(int argc, char **argv)
{
    int ran = 0;
    for (const Case &c : cases()) {
        // One argument selects the case with exactly that name.
        if (argc > 1 && std::string(argv[1]) != c.name)
            continue;
        const int before = failures();
        c.run();
        ++ran;
        std::printf("%s %s\n", failures() == before ? "PASS" : "FAIL", c.name);
    }
    std::printf("%d cases, %d failed checks\n", ran, failures());
    // Running nothing counts as failure, so a misspelt case name does not pass.
    return failures() == 0 && ran > 0 ? 0 : 1;
}

} // namespace Kasumiba::HostOs::Check

#define TEST_CASE(name) \
    static void name(); \
    static const ::Kasumiba::HostOs::Check::Register name##_registered(#name, &name); \
    static void name()

#define CHECK(cond) \
    do { \
        if (!(cond)) \
            ::Kasumiba::HostOs::Check::fail(__FILE__, __LINE__, #cond); \
    } while (0)

// Each argument is evaluated once, so calls with side effects can be checked directly.
#define CHECK_EQ(actual, expected) \
    do { \
        const auto check_a = (actual); \
        const auto check_e = (expected); \
        if (!(check_a == check_e)) \
            ::Kasumiba::HostOs::Check::fail(__FILE__, __LINE__, \
                                            std::string(#actual " == " #expected ": got ") \
                                                + ::Kasumiba::HostOs::Check::show(check_a) \
                                                + ", expected " \
                                                + ::Kasumiba::HostOs::Check::show(check_e)); \
    } while (0)

#define CHECK_MAIN() \
    int main(int argc, char **argv) \
    { \
        return ::Kasumiba::HostOs::Check::runAll(argc, argv); \
    }
