// TList: an ordered list of object pointers, each with a draw option (pads keep
// their primitives in one). The list owns its objects only after SetOwner().
#ifndef ROOT_TList
#define ROOT_TList

#include <string>
#include <utility>
#include <vector>

#include "TSeqCollection.h"

class TList : public TSeqCollection {
 public:
  TList() = default;
  TList(TList const&) = delete;
  TList& operator=(TList const&) = delete;
  // Deletes the objects when the list owns them.
  ~TList() override;

  const char* ClassName() const override { return "TList"; }
  // Appends obj (null is ignored) with an optional draw option.
  virtual void Add(TObject* obj) { AddLast(obj, ""); }
  virtual void Add(TObject* obj, Option_t* option) { AddLast(obj, option); }
  virtual void AddLast(TObject* obj, Option_t* option = "");
  virtual void AddFirst(TObject* obj, Option_t* option = "");
  // Removes the first occurrence of obj; returns obj, or null when absent.
  virtual TObject* Remove(TObject* obj);
  // Removes the objects; deletes them when the list owns them.
  void Clear(Option_t* option = "") override;
  // Removes and deletes every object (each pointer once).
  virtual void Delete(Option_t* option = "");
  // Removes every occurrence of obj.
  void RecursiveRemove(TObject* obj) override;

  Int_t GetSize() const override { return static_cast<Int_t>(fItems.size()); }
  TObject* At(Int_t i) const override;
  Option_t* GetOptionAt(Int_t i) const override;
  // Replaces the draw option of the object at position i.
  void SetOptionAt(Int_t i, Option_t* option);

  // Range-for over the object pointers.
  class const_iterator {
   public:
    using It = std::vector<std::pair<TObject*, std::string>>::const_iterator;
    explicit const_iterator(It it) : fIt(it) {}
    TObject* operator*() const { return fIt->first; }
    const_iterator& operator++() {
      ++fIt;
      return *this;
    }
    bool operator!=(const_iterator const& other) const { return fIt != other.fIt; }

   private:
    It fIt;
  };
  const_iterator begin() const { return const_iterator(fItems.begin()); }
  const_iterator end() const { return const_iterator(fItems.end()); }

  // Writes "name", "arr" (the objects) and "opt" (their options) as ROOT does.
  void StreamMembers(tarn::rootlayer::JsonWriter& out) const override;

 private:
  std::vector<std::pair<TObject*, std::string>> fItems;
};

#endif
