/*
 * Implements ROOT's ordered object list, where each item pairs an object pointer with its draw
 * option. The searches and the iterator go through GetSize and At, while the list's own methods
 * work on the stored pairs. Whether the list deletes its objects depends on its owner flag when it
 * is cleared or destroyed, but Delete destroys them in either case. JSON output splits the pairs
 * into two arrays of equal length.
 */
#include "TList.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "JsonWriter.hh"

// Returns the first object whose name matches exactly, including case; later objects of the same
// name are not reached.
TObject* TCollection::FindObject(const char* name) const {
  if (name == nullptr) return nullptr;
  for (Int_t i = 0; i < GetSize(); ++i) {
    TObject* obj = At(i);
    if (obj != nullptr && std::strcmp(obj->GetName(), name) == 0) return obj;
  }
  return nullptr;
}

TObject* TCollection::FindObject(const TObject* obj) const {
  for (Int_t i = 0; i < GetSize(); ++i) {
    if (At(i) == obj) return At(i);
  }
  return nullptr;
}

TObject* TIter::Next() {
  if (fCollection == nullptr || fPosition >= fCollection->GetSize()) return nullptr;
  // The position moves past the returned object, which is why GetOption looks one place back and
  // has nothing to give before the first Next.
  return fCollection->At(fPosition++);
}

Option_t* TIter::GetOption() const {
  if (fCollection == nullptr || fPosition == 0) return "";
  return fCollection->GetOptionAt(fPosition - 1);
}

Int_t TSeqCollection::IndexOf(const TObject* obj) const {
  for (Int_t i = 0; i < GetSize(); ++i) {
    if (At(i) == obj) return i;
  }
  return -1;
}

TList::~TList() {
  if (IsOwner()) Delete();
}

// Null pointers are dropped, but the same object may be added twice, each time with its own
// option.
void TList::AddLast(TObject* obj, Option_t* option) {
  if (obj == nullptr) return;
  fItems.emplace_back(obj, option ? option : "");
}

void TList::AddFirst(TObject* obj, Option_t* option) {
  if (obj == nullptr) return;
  fItems.emplace(fItems.begin(), obj, option ? option : "");
}

// Takes out only the first occurrence and does not delete the object, which it hands back to the
// caller.
TObject* TList::Remove(TObject* obj) {
  auto it = std::find_if(fItems.begin(), fItems.end(),
                         [obj](auto const& item) { return item.first == obj; });
  if (it == fItems.end()) return nullptr;
  fItems.erase(it);
  return obj;
}

void TList::Clear(Option_t* option) {
  if (IsOwner()) {
    Delete(option);
  } else {
    fItems.clear();
  }
}

void TList::Delete(Option_t*) {
  // Take the objects out first: a deleted object may look for itself in lists.
  std::vector<std::pair<TObject*, std::string>> items;
  items.swap(fItems);
  // An object listed twice must be deleted only once, so pointers already handled are remembered.
  std::set<TObject*> deleted;
  for (auto& item : items) {
    if (deleted.insert(item.first).second) delete item.first;
  }
}

// Unlike Remove, drops every occurrence, so no pointer to an object being destroyed stays behind.
void TList::RecursiveRemove(TObject* obj) {
  fItems.erase(std::remove_if(fItems.begin(), fItems.end(),
                              [obj](auto const& item) { return item.first == obj; }),
               fItems.end());
}

TObject* TList::At(Int_t i) const {
  if (i < 0 || i >= GetSize()) return nullptr;
  return fItems[i].first;
}

// The pointer leads into the stored string, so it holds only until that item is changed or the
// list is modified.
Option_t* TList::GetOptionAt(Int_t i) const {
  if (i < 0 || i >= GetSize()) return "";
  return fItems[i].second.c_str();
}

void TList::SetOptionAt(Int_t i, Option_t* option) {
  if (i < 0 || i >= GetSize()) return;
  fItems[i].second = option ? option : "";
}

void TList::StreamMembers(tarn::rootlayer::JsonWriter& out) const {
  out.field("name", "TList");
  out.key("arr");
  out.beginArray();
  for (auto const& item : fItems) out.object(item.first);
  out.endArray();
  // Written in the same order as the objects, so that option i belongs to object i.
  out.key("opt");
  out.beginArray();
  for (auto const& item : fItems) out.value(item.second);
  out.endArray();
}
