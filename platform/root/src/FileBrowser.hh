// The display's file browser routes (see DisplayFiles.h):
//   GET /browse          the page: JSROOT's hierarchy browser on every served file
//   GET /api/files       the served files as JSON: index, name, url, size (-1: missing)
//   GET /files/N/NAME    the bytes of served file N, whose base name must be NAME;
//                        single and multiple byte ranges (206, multipart/byteranges)
#ifndef tarn_rootlayer_FileBrowser_hh
#define tarn_rootlayer_FileBrowser_hh

namespace httplib {
class Server;
}

namespace tarn::rootlayer {

// Adds the routes above to the display's server (before it listens).
void installFileBrowserRoutes(httplib::Server& http);

// The browser page.
extern const char* const kFileBrowserPage;

}  // namespace tarn::rootlayer

#endif
