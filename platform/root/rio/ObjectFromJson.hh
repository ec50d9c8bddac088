// Rebuilding objects from ROOT's JSON form (as TBufferJSON writes them), for
// TFile::Get. Known classes: TH1F, TH1I, TH2F and TGraph. The text comes from
// a file and is hostile: every member used is checked for presence, type and
// range, and the sizes of the arrays against the axes, before anything is
// built from it. Members without a setter in the layer (bar offset and width,
// normalisation factor, contour levels) and stored fit functions are not
// rebuilt.
#ifndef tarn_rootlayer_ObjectFromJson_hh
#define tarn_rootlayer_ObjectFromJson_hh

#include <memory>
#include <string>

class TObject;

namespace tarn::rootlayer {

// The object whose JSON form is json. className is the class recorded beside
// the text and must equal its "_typename". Throws cet::exception
// "FileReadError" saying what is wrong (not the text itself).
std::unique_ptr<TObject> objectFromJson(std::string const& json, std::string const& className);

}  // namespace tarn::rootlayer

#endif
