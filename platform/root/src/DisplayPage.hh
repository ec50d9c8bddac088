// The live display's page: HTML with an inline module script that polls the
// canvas list, draws each canvas with JSROOT (served under /jsroot/), follows
// new snapshots, and sends the Quit request. Names and titles are shown as
// text only (never parsed as HTML).
#ifndef tarn_rootlayer_DisplayPage_hh
#define tarn_rootlayer_DisplayPage_hh

namespace tarn::rootlayer {

extern const char* const kDisplayPage;

}  // namespace tarn::rootlayer

#endif
