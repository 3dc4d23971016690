// The version of the library as built, for programs linked against it.
#include <dovi.h>

extern "C" {

// ZU_VERSION is expanded here, in the library, so the text is the one of
// the header the library was built with, whatever header a program saw.
ZU_API const char *zu_version(void) { return ZU_VERSION; }

}  // extern "C"
