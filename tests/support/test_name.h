#pragma once

#include <string>
#include <string_view>

namespace hopgate::testing {

// A short, stable test name made of the words of `description`: letters and digits kept, each
// word begun in upper case, everything else dropped ("end of input at the title" ->
// "EndOfInputAtTheTitle", "PCB\NONE.DAT" -> "PCBNONEDAT").
std::string test_name(std::string_view description);

// A name generator for INSTANTIATE_TEST_SUITE_P that names each case by its text member
// `field`: `INSTANTIATE_TEST_SUITE_P(Cases, T, Values(...), testing::name_by(&Case::what))`.
template <typename Case, typename Field>
auto name_by(Field Case::*field) {
  return [field](const auto& info) { return test_name(std::string_view(info.param.*field)); };
}

}  // namespace hopgate::testing
