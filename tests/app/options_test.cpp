// The numbers the command line takes, parsed in-process.

#include "app/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Parses `--flag value`; the options, or nullopt when the value was refused.
std::optional<app::Options> ParseOne(const std::string& flag, const std::string& value) {
    // argv points into these strings, so args must not grow or change once the loop below has run.
    std::vector<std::string> args{"turfstack", "--headless", flag, value};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    app::Options opts;
    // Keeps the complaint out of the test log and makes it readable here. The capture has to be
    // ended before the function returns.
    testing::internal::CaptureStderr();
    // A set status means that the program should stop with it; an empty one means that the options
    // were accepted.
    const std::optional<int> status = app::Parse(static_cast<int>(argv.size()), argv.data(), opts);
    const std::string err = testing::internal::GetCapturedStderr();
    if (status) {
        EXPECT_EQ(*status, 2) << flag << " " << value;
        EXPECT_NE(err.find(flag), std::string::npos) << err;
        return std::nullopt;
    }
    return opts;
}

TEST(CommandLineNumbers, SecondsAreDecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<double> seconds;  // nullopt: refused
    };
    // An empty {} stands for a refusal. "007" must give 7, so a leading zero does not mean octal,
    // and "1e001" shows that zeros in the exponent are fine. 86400 is accepted while 86401 is not.
    const Case cases[] = {
        {"12", 12},    {"+12", 12},   {"1.5", 1.5},       {".5", 0.5},   {"5.", 5},        {"1e1", 10},
        {"2E+1", 20},  {"5e-1", 0.5}, {"0.0167", 0.0167}, {"007", 7},    {"86400", 86400}, {"1e001", 10},
        {".", {}},     {"+", {}},     {"", {}},           {"-1", {}},    {"++1", {}},      {"1.2.3", {}},
        {"1e", {}},    {"1e+", {}},   {"1e1234", {}},     {"1e+-1", {}}, {"e1", {}},       {"0x10", {}},
        {"0b1", {}},   {"nan", {}},   {"inf", {}},        {"1,5", {}},   {"1 5", {}},      {"86401", {}},
        {"1e400", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<app::Options> o = ParseOne("--seconds", c.text);
        // From here on both are set or both are empty, so the test of o also covers reading
        // c.seconds.
        ASSERT_EQ(o.has_value(), c.seconds.has_value());
        if (o) {
            EXPECT_DOUBLE_EQ(o->seconds, *c.seconds);
        }
    }
}

TEST(CommandLineNumbers, SeedsAreWholeNumbersOfUpToTwentyDigits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> seed;  // nullopt: refused
    };
    // 18446744073709551615 is the largest 64-bit value. The next number also has twenty digits and
    // fails by size, while twenty-one digits fail by length although their value is only 1.
    const Case cases[] = {
        {"0", 0u},
        {"+7", 7u},
        {"18446744073709551615", 18446744073709551615u},
        {"00000000000000000001", 1u},   // twenty digits
        {"18446744073709551616", {}},   // one too many
        {"000000000000000000001", {}},  // twenty-one digits
        {"", {}},
        {"+", {}},
        {"-1", {}},
        {"1.0", {}},
        {"1e3", {}},
        {"0x10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<app::Options> o = ParseOne("--seed", c.text);
        ASSERT_EQ(o.has_value(), c.seed.has_value());
        if (o) {
            EXPECT_EQ(o->seed, *c.seed);
            // Holds for a typed 0 too: the flag records that a seed was given, whatever its value.
            EXPECT_TRUE(o->seedGiven);
        }
    }
}

}  // namespace
