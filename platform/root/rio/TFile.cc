/*
 * Presents a container file as a directory of named objects, each kept as JSON text under a name
 * and a cycle. WriteTObject turns an object into text and stores it, and Get finds the text and
 * rebuilds the object. A non-null fContainer is what makes the file open, so the other methods
 * test it before they work. Exceptions from the container end here as printed errors with a
 * zombie, null or 0 result. Trees handed out by Get stay in fTrees and belong to the file until
 * Close deletes them.
 */
#include "TFile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <utility>

#include "ContainerFile.hh"
#include "Messages.hh"
#include "MetaDataTree.hh"
#include "ObjectFromJson.hh"
#include "TBufferJSON.h"
#include "TTree.h"
#include "cetlib/exception.h"

using tarn::rootlayer::ContainerFile;
using tarn::rootlayer::printError;

namespace {

// A null option gives an empty string. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
std::string upper(Option_t* option) {
  std::string s = option ? option : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Expects upper case. Any other word, a misspelt one included, opens for reading, so it cannot
// replace a file.
ContainerFile::Mode modeOf(std::string const& option) {
  if (option == "RECREATE") return ContainerFile::Mode::Recreate;
  if (option == "NEW" || option == "CREATE") return ContainerFile::Mode::New;
  return ContainerFile::Mode::Read;
}

// The message of an exception without its category.
std::string messageOf(std::exception const& e) {
  if (auto const* c = dynamic_cast<cet::exception const*>(&e)) return c->explain_self();
  return e.what();
}

// "name;cycle" split into the name and the cycle (0 when no cycle is given).
std::pair<std::string, std::int64_t> splitNameCycle(std::string const& namecycle) {
  std::size_t const semi = namecycle.rfind(';');
  if (semi == std::string::npos) return {namecycle, 0};
  std::string const digits = namecycle.substr(semi + 1);
  // At most nine digits are taken, so stoll cannot overflow. "h;2" gives "h" and 2, while "h;x"
  // stays whole as a name with cycle 0.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {namecycle, 0};
  return {namecycle.substr(0, semi), std::stoll(digits)};
}

}  // namespace

TFile::TFile(const char* fname, Option_t* option, const char*, Int_t) : TDirectory(fname ? fname : "", "") {
  ContainerFile::Mode const mode = modeOf(upper(option));
  fOption = mode == ContainerFile::Mode::Read ? "READ" : "CREATE";
  try {
    fContainer = std::make_unique<ContainerFile>(GetName(), mode);
  } catch (std::exception const& e) {
    // fContainer stays null here, and the return comes before cd(), so a failed open leaves the
    // current directory as it was.
    MakeZombie(messageOf(e));
    return;
  }
  cd();
}

TFile::~TFile() { Close(); }

TFile* TFile::Open(const char* fname, Option_t* option, const char* ftitle, Int_t compress) {
  auto* file = new TFile(fname, option, ftitle, compress);
  if (!file->IsZombie()) return file;
  delete file;
  return nullptr;
}

void TFile::MakeZombie(std::string const& why) {
  printError("TFile::TFile", why);
  fBits |= kZombie;
}

Bool_t TFile::IsOpen() const { return fContainer != nullptr; }

Bool_t TFile::IsWritable() const { return fContainer != nullptr && fContainer->writable(); }

Bool_t TFile::cd(const char* path) {
  if (!IsOpen()) {
    printError("TFile::cd", std::string("file ") + GetName() + " is not open");
    return kFALSE;
  }
  return TDirectory::cd(path);
}

// A rebuilt object belongs to the caller, but a tree belongs to this file and must not outlive it.
TObject* TFile::Get(const char* namecycle) {
  if (!IsOpen() || namecycle == nullptr) return nullptr;
  auto const [name, cycle] = splitNameCycle(namecycle);
  try {
    if (auto stored = fContainer->read(name, cycle))
      return tarn::rootlayer::objectFromJson(stored->json, stored->className).release();
    // Stored objects are looked up first, so one named MetaData hides the tree made here.
    if (name == "MetaData" && cycle <= 1 && fContainer->isDataFile()) {
      TTree* tree = tarn::rootlayer::makeMetaDataTree(GetName()).release();
      tree->fFile = this;
      fTrees.push_back(tree);
      return tree;
    }
  } catch (std::exception const& e) {
    printError("TFile::Get", "object \"" + std::string(namecycle) + "\" of file " + GetName() +
                                 " cannot be read: " + messageOf(e));
  }
  return nullptr;
}

// Returns the length of the JSON text, or 0 after a printed error. A null or empty name falls back
// on the object's own name.
Int_t TFile::WriteTObject(const TObject* obj, const char* name, Option_t* option, Int_t) {
  std::string const key = (name != nullptr && *name != '\0') ? name : (obj != nullptr ? obj->GetName() : "");
  auto fail = [&](std::string const& why) {
    printError("TFile::WriteTObject", "object \"" + key + "\" not written to file " + GetName() + ": " + why);
    return 0;
  };
  if (obj == nullptr) return fail("no object given");
  if (!IsOpen()) return fail("the file is not open");
  if (!IsWritable()) return fail("the file is open for reading only");
  if (key.empty() || key.size() > ContainerFile::kMaxNameBytes || key.find(';') != std::string::npos)
    return fail("a name must hold 1 to 4096 bytes and no ';' (the cycle separator)");
  std::string const title = obj->GetTitle();
  if (title.size() > ContainerFile::kMaxTitleBytes) return fail("the title is longer than 1 MiB");
  std::string const opt = upper(option);
  bool const overwrite = opt.find("OVERWRITE") != std::string::npos || opt.find("WRITEDELETE") != std::string::npos;
  std::string const json = TBufferJSON::ToJSON(obj);
  try {
    fContainer->write(key, obj->ClassName(), title, json, overwrite);
  } catch (std::exception const& e) {
    return fail(messageOf(e));
  }
  return json.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<Int_t>(json.size());
}

Int_t TFile::Write(const char*, Int_t, Int_t) const {
  if (!IsWritable()) printError("TFile::Write", std::string("file ") + GetName() + " is not open for writing");
  return 0;
}

void TFile::Close(Option_t*) {
  if (!fContainer) return;
  // Each tree leaves the list and loses its file pointer before it is deleted, so its destructor
  // finds no way back into a file that is closing.
  while (!fTrees.empty()) {
    TTree* tree = fTrees.back();
    fTrees.pop_back();
    tree->fFile = nullptr;
    delete tree;
  }
  try {
    fContainer->close();
  } catch (std::exception const& e) {
    printError("TFile::Close", std::string("file ") + GetName() + ": " + messageOf(e));
  }
  // Done even when close() threw, so the file counts as closed and a second Close, such as the
  // destructor's, returns at once.
  fContainer.reset();
  LeaveIfCurrent();
}

Bool_t TFile::IsOwnedByFile(const TObject* obj) const {
  return std::find(fTrees.begin(), fTrees.end(), obj) != fTrees.end();
}

// Only drops the pointer, without deleting the tree; a tree not in the list changes nothing.
void TFile::ForgetTree(TTree* tree) { fTrees.erase(std::remove(fTrees.begin(), fTrees.end(), tree), fTrees.end()); }
