// Basic types, colour names and bit helpers of the histogram and display layer,
// with the names that code written for ROOT 5 uses (Int_t, Double_t, kRed, BIT(n)).
// Header only; nothing to guarantee.
#ifndef ROOT_Rtypes
#define ROOT_Rtypes

typedef char Char_t;
typedef unsigned char UChar_t;
typedef short Short_t;
typedef unsigned short UShort_t;
typedef int Int_t;
typedef unsigned int UInt_t;
typedef long Long_t;
typedef unsigned long ULong_t;
typedef long long Long64_t;
typedef unsigned long long ULong64_t;
typedef float Float_t;
typedef double Double_t;
typedef bool Bool_t;
typedef const char Option_t;
typedef double Axis_t;
typedef double Stat_t;
typedef short Color_t;
typedef short Style_t;
typedef short Width_t;
typedef float Size_t;

const Bool_t kTRUE = true;
const Bool_t kFALSE = false;

#ifndef BIT
#define BIT(n) (1ULL << (n))
#endif

// The colour indices of the standard palette; kRed + 2 and the like index the
// shades of each family.
enum EColor {
  kWhite = 0,
  kBlack = 1,
  kGray = 920,
  kRed = 632,
  kGreen = 416,
  kBlue = 600,
  kYellow = 400,
  kMagenta = 616,
  kCyan = 432,
  kOrange = 800,
  kSpring = 820,
  kTeal = 840,
  kAzure = 860,
  kViolet = 880,
  kPink = 900
};

#endif
