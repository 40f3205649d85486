/*
 * Pairs each atom's name with the XAtoms field that receives it, so a new atom needs only a field
 * and a row here.
 */
#include "x11/clipboard/x_atoms.h"

#include <cstddef>
#include <iterator>

namespace {

struct AtomName {
  const char *name;
  // A pointer to member names the field without an instance, so one constant table fills any
  // connection's XAtoms.
  Atom XAtoms::*member;
};

constexpr AtomName kAtomNames[] = {
    {"CLIPBOARD", &XAtoms::clipboard},      {"TARGETS", &XAtoms::targets},
    {"TIMESTAMP", &XAtoms::timestamp},      {"MULTIPLE", &XAtoms::multiple},
    {"ATOM_PAIR", &XAtoms::atomPair},       {"INCR", &XAtoms::incr},
    {"UTF8_STRING", &XAtoms::utf8String},   {"TEXT", &XAtoms::text},
    {"image/png", &XAtoms::imagePng},       {"image/bmp", &XAtoms::imageBmp},
    {"image/x-bmp", &XAtoms::imageXBmp},    {"image/x-MS-bmp", &XAtoms::imageXMsBmp},
    {"image/jpeg", &XAtoms::imageJpeg},     {"image/jpg", &XAtoms::imageJpg},
    {"image/pjpeg", &XAtoms::imagePjpeg},   {"GLIMVAR_SELECTION", &XAtoms::receive},
    {"GLIMVAR_TIME", &XAtoms::timeProbe},   {"GLIMVAR_RUN", &XAtoms::runGuard},
    {"WM_PROTOCOLS", &XAtoms::wmProtocols}, {"WM_DELETE_WINDOW", &XAtoms::wmDeleteWindow},
};

constexpr size_t kAtomCount = std::size(kAtomNames);

} // namespace

bool InternXAtoms(Display *display, XAtoms *atoms) {
  char *names[kAtomCount];
  Atom interned[kAtomCount];
  // XInternAtoms takes non-const strings but only reads them, hence the cast.
  for (size_t i = 0; i < kAtomCount; ++i)
    names[i] = const_cast<char *>(kAtomNames[i].name);
  // False creates names the server lacks; on failure `atoms` is left untouched.
  if (XInternAtoms(display, names, static_cast<int>(kAtomCount), False, interned) == 0)
    return false;
  // Results keep the order of the names: interned[0], CLIPBOARD's, goes to `clipboard`.
  for (size_t i = 0; i < kAtomCount; ++i)
    atoms->*kAtomNames[i].member = interned[i];
  return true;
}
