// Streaming objects into ROOT's binary form. The members come from the
// object's JSON form (TBufferJSON), which names every member in ROOT's order;
// each supported class is laid out as its streamer info (RootStreamerInfo.hh)
// describes it: bases first, then the members, objects with byte counts and
// versions, pointers with class tags.
// Supported: TH1F, TH1I, TH1D, TH2F, TH2D, TGraph, TGraphErrors, and in their
// function lists TF1 (parameters, errors, limits, χ², NDF and the saved
// points JSROOT draws from).
#ifndef tarn_rootlayer_RootObjectWriter_hh
#define tarn_rootlayer_RootObjectWriter_hh

#include <cstddef>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

class TObject;

namespace tarn::rootlayer {

// Whether objects of this class can be written.
bool canStream(std::string const& className);

// The payload of one record: keyLength is the length of the record's key,
// which class tags count from; the classes streamed are added to classes.
// Throws cet::exception "FileWriteError" for a class that cannot be written.
std::string streamObject(TObject const& obj, std::size_t keyLength, std::set<std::string>& classes);

}  // namespace tarn::rootlayer

#endif
