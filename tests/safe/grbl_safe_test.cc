// The GRBL-safe conversion of whole files.
#include "engine/safe/grbl_safe.h"

#include <gtest/gtest.h>

#include "tests/support/convert_file.h"

namespace tolvane {
namespace {

using testing::Convert;
using testing::Converted;

TEST(GrblSafeTest, RefusesControlFlowItCannotFollow) {
  ConversionSettings settings;
  settings.GrblSafe = 1;
  const Converted r = Convert("G21\nO101 if [#1 GT 0]\nG1X1F10\nO101 endif\n", settings);
  EXPECT_EQ(r.log,
            "ERROR: job.tap cannot be converted safely: line 2: O-word \"if\" (O101) is not "
            "supported.");
  EXPECT_EQ(r.output, "") << "no output is left behind";
}

}  // namespace
}  // namespace tolvane
