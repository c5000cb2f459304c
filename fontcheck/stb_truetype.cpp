// The one compiled copy of stb_truetype: built with the project's flags, so a
// sanitizer build instruments what the font check guards.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
