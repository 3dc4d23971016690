// The version of the command, as the build defines it: RIRERED_VERSION
// (the package version, part of every cache key) and RIRERED_INFO_TEXT (the
// version text the library reports as RIRERED_INFO and --version prints).
#pragma once

#ifndef RIRERED_VERSION
#define RIRERED_VERSION "0"
#endif
#ifndef RIRERED_INFO_TEXT
#define RIRERED_INFO_TEXT "rirered " RIRERED_VERSION
#endif
