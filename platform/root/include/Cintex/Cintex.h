// ROOT::Cintex::Cintex: in ROOT 5, makes the framework's reflection
// dictionaries visible to ROOT's I/O, so that art's classes can be read from
// its files. In this layer the trees read the framework's persistence
// dictionaries directly; Enable is kept so that programs written for ROOT 5
// read and behave as they did. Nothing to guarantee.
#ifndef ROOT_Cintex_Cintex
#define ROOT_Cintex_Cintex

namespace ROOT {
namespace Cintex {

class Cintex {
 public:
  // Turns the dictionary bridge on (always on here; calling it is harmless).
  static void Enable();
  // Whether Enable has been called.
  static bool IsEnabled();
  // Debug level of the bridge (kept, unused).
  static void SetDebug(int level);
};

}  // namespace Cintex
}  // namespace ROOT

#endif
