// The header's version macros, the linked library's version and the
// version the build gave the project are one and the same.
#include "fixture.h"

#include <string>

namespace {

TEST(Version, HeaderLibraryAndBuildAgree) {
    std::string parts = std::to_string(ZU_VERSION_MAJOR) + "." + std::to_string(ZU_VERSION_MINOR) + "." +
                        std::to_string(ZU_VERSION_PATCH);
    EXPECT_EQ(parts, ZU_VERSION);
    EXPECT_STREQ(zu_version(), ZU_VERSION);
    EXPECT_STREQ(zu_version(), RIRERED_PROJECT_VERSION);
}

}  // namespace
