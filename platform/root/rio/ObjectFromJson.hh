// Rebuilding objects from ROOT's JSON form (as TBufferJSON writes them), for
// TFile::Get: the JSON of the old SQLite histogram files, and the JSON form
// RootObjectReader.hh makes of ROOT records. Known classes: TH1F, TH1I, TH1D,
// TH2F, TH2D, TGraph and TGraphErrors. The text comes from
// a file and is hostile: every member used is checked for presence, type and
// range, and the sizes of the arrays against the axes, before anything is
// built from it. Members without a setter in the layer (bar offset and width,
// normalisation factor, contour levels) are not rebuilt; the fits stored in a
// histogram's function list come back as TF1s that draw the curve they were
// saved with and carry their parameters, errors, limits, χ² and NDF (their
// code is not in the file).
#ifndef tarn_rootlayer_ObjectFromJson_hh
#define tarn_rootlayer_ObjectFromJson_hh

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

class TObject;

namespace tarn::rootlayer {

// The object whose JSON form is json. className is the class recorded beside
// the text and must equal its "_typename". Throws cet::exception
// "FileReadError" saying what is wrong (not the text itself).
std::unique_ptr<TObject> objectFromJson(std::string const& json, std::string const& className);
// The same from the parsed form.
std::unique_ptr<TObject> objectFromJson(nlohmann::json const& json, std::string const& className);

}  // namespace tarn::rootlayer

#endif
