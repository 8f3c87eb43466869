# Helpers of the test folders (included when BUILD_TESTING is on).
include(GoogleTest)

# glimr_gtest(<target> [<more test properties>...]): registers every GoogleTest case of <target> as a
# ctest test labelled unit. Names are the cases' own: a parameterised case is named by its suite's
# name generator (tests/support/case_name.h), never by a print of its parameter's bytes, so that the
# names stay the same from build to build (-R, --rerun-failed and CI history rely on them).
function(glimr_gtest target)
  gtest_discover_tests(${target} NO_PRETTY_VALUES PROPERTIES LABELS unit ${ARGN})
endfunction()
