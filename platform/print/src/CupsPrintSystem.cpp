// Printers, papers and jobs through CUPS's destination API. Network
// discovery and printer connections have short time-outs; the scheduler's
// own answers may take up to CUPS's minute, which is why the printers and
// papers are asked in the background (BackgroundPrintSystem.cpp).
#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "print/PrintSystem.h"

namespace print {
namespace {

constexpr int kEnumMsec = 1000;
constexpr int kConnectMsec = 2000;
constexpr double kRequestSeconds = 10.0;

struct DestList {
  int count = 0;
  cups_dest_t* dests = nullptr;
  ~DestList() { cupsFreeDests(count, dests); }
};

int CollectDest(void* data, unsigned flags, cups_dest_t* dest) {
  auto* list = static_cast<DestList*>(data);
  if (flags & CUPS_DEST_FLAGS_REMOVED) {
    list->count = cupsRemoveDest(dest->name, dest->instance, list->count, &list->dests);
  } else {
    list->count = cupsCopyDest(dest, list->count, &list->dests);
  }
  return 1;
}

std::string DestName(const cups_dest_t* dest) {
  std::string name = dest->name ? dest->name : "";
  if (dest->instance) name += "/" + std::string(dest->instance);
  return name;
}

// IPP's successful status codes are 0x0000 to 0x00FF: a printer that takes
// a job but ignores or substitutes an attribute it does not support answers
// successful-ok-ignored-or-substituted-attributes, and prints it.
bool Succeeded(ipp_status_t status) { return status >= IPP_STATUS_OK && status <= 0x00FF; }

// One connection to a destination with its capabilities.
struct Connection {
  http_t* http = nullptr;
  cups_dinfo_t* info = nullptr;
  std::string uri;       // the printer as CUPS's own job requests name it
  std::string resource;  // and its path on the connection
  ~Connection() {
    if (info) cupsFreeDestInfo(info);
    if (http) httpClose(http);
  }
  bool Open(cups_dest_t* dest) {
    char path[1024];
    http = cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, kConnectMsec, nullptr, path, sizeof path, nullptr, nullptr);
    if (!http) return false;
    httpSetTimeout(http, kRequestSeconds, nullptr, nullptr);
    info = cupsCopyDestInfo(http, dest);
    return info != nullptr;
  }
  // The destination's URI, after Open: cupsCopyDestInfo adds it to a
  // printer found on the network, as the local queue made for it.
  bool FindAddress(cups_dest_t* dest) {
    const char* at = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (!at) at = cupsGetOption("device-uri", dest->num_options, dest->options);
    char scheme[32], user[256], host[256], path[1024];
    int port = 0;
    if (!at || httpSeparateURI(HTTP_URI_CODING_ALL, at, scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                               &port, path, sizeof path) < HTTP_URI_STATUS_OK)
      return false;
    uri = at;
    resource = path;
    return true;
  }
};

class CupsPrintSystem : public PrintSystem {
 public:
  explicit CupsPrintSystem(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {}

  std::vector<Printer> Printers() override {
    DestList list;
    Load(&list);
    std::vector<Printer> out;
    for (int i = 0; i < list.count; ++i) {
      cups_dest_t* d = &list.dests[i];
      Printer p;
      p.name = DestName(d);
      if (const char* mm = cupsGetOption("printer-make-and-model", d->num_options, d->options)) p.makeAndModel = mm;
      p.isDefault = d->is_default != 0;
      if (const char* type = cupsGetOption("printer-type", d->num_options, d->options))
        p.color = (std::strtoul(type, nullptr, 0) & CUPS_PRINTER_COLOR) != 0;
      out.push_back(p);
    }
    return out;
  }

  std::vector<Media> MediaOf(const std::string& printer) override {
    DestList list;
    cups_dest_t* dest = Find(&list, printer);
    std::vector<Media> out;
    Connection c;
    if (!dest || !c.Open(dest)) return out;
    int count = cupsGetDestMediaCount(c.http, dest, c.info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count && i < 500; ++i) {
      cups_size_t size;
      if (!cupsGetDestMediaByIndex(c.http, dest, c.info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
      if (size.width <= 0 || size.length <= 0) continue;
      Media m;
      m.id = size.media;
      const char* shown = cupsLocalizeDestMedia(c.http, dest, c.info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
      m.name = shown && *shown ? shown : size.media;
      m.width = size.width;
      m.height = size.length;
      m.left = size.left;
      m.right = size.right;
      m.top = size.top;
      m.bottom = size.bottom;
      bool seen = false;
      for (const Media& o : out) seen = seen || o.name == m.name;
      if (!seen) out.push_back(m);
    }
    return out;
  }

  JobResult Submit(const JobRequest& job) override {
    DestList list;
    cups_dest_t* dest = Find(&list, job.printer);
    if (!dest) return {false, 0, "no printer \"" + job.printer + "\""};
    Connection c;
    if (!c.Open(dest)) return {false, 0, cupsLastErrorString()};
    if (!c.FindAddress(dest)) return {false, 0, "the printer's address is not known"};
    JobResult result;
    // The paper by its PWG name: the scheduler maps it, a size of the user's
    // own too, onto its queue's page sizes, and a name keeps the queue's
    // default paper from taking its place. An IPP printer reached directly
    // may take a size of the user's own only as a media size (media-col),
    // as IPP Everywhere has it: asked again so when it refuses the name, or
    // takes the job but ignores the name (it would print on paper of its
    // own choosing).
    const bool ownPaper = job.mediaId.rfind("custom_", 0) == 0;
    Created made = CreateJob(c, dest, job, MediaBy::kName);
    if (ownPaper && (made.status == IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES || made.paperIgnored)) {
      Abandon(c, dest, made.id);
      made = CreateJob(c, dest, job, MediaBy::kSize);
    }
    if (!Succeeded(made.status) || (ownPaper && made.paperIgnored)) {
      result.error = Succeeded(made.status) ? "the printer does not take paper of this size" : made.error;
      Abandon(c, dest, made.id);
      return result;
    }
    const int id = made.id;
    if (cupsStartDestDocument(c.http, dest, c.info, id, job.title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE) {
      result.error = cupsLastErrorString();
      Abandon(c, dest, id);
      return result;
    }
    bool written = true;
    if (FILE* f = std::fopen(job.pdfPath.c_str(), "rb")) {
      char buf[65536];
      size_t got;
      while (written && (got = std::fread(buf, 1, sizeof buf, f)) > 0)
        written = cupsWriteRequestData(c.http, buf, got) == HTTP_STATUS_CONTINUE;
      std::fclose(f);
    } else {
      written = false;
    }
    const ipp_status_t finished = cupsFinishDestDocument(c.http, dest, c.info);
    if (!written || !Succeeded(finished)) {
      result.error = written ? cupsLastErrorString() : "the document could not be sent";
      Abandon(c, dest, id);
      return result;
    }
    return {true, id, ""};
  }

 private:
  enum class MediaBy { kName, kSize };

  // What the printer answered a Create-Job.
  struct Created {
    ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
    std::string error;
    int id = 0;  // the job it made, even when it answered a failure
    // It named the attribute that carried the paper among those it does
    // not support: a job it took would print on paper of its own.
    bool paperIgnored = false;
  };

  // Sent as cupsCreateDestJob sends it, with the answer kept: a printer
  // that takes the job names in its unsupported attributes what it ignored.
  Created CreateJob(Connection& c, cups_dest_t* dest, const JobRequest& job, MediaBy media) {
    int n = 0;
    cups_option_t* options = nullptr;
    n = cupsAddIntegerOption(CUPS_COPIES, job.copies, n, &options);
    const char* paper = media == MediaBy::kName ? CUPS_MEDIA : "media-col";
    if (!job.mediaId.empty() && media == MediaBy::kName) {
      n = cupsAddOption(CUPS_MEDIA, job.mediaId.c_str(), n, &options);
    } else if (!job.mediaId.empty()) {
      // The size read back from the self-describing name, in 1/100 mm.
      if (const pwg_media_t* size = pwgMediaForPWG(job.mediaId.c_str())) {
        char col[128];
        std::snprintf(col, sizeof col, "{media-size={x-dimension=%d y-dimension=%d}}", size->width, size->length);
        n = cupsAddOption("media-col", col, n, &options);
      }
    }
    if (!job.color) n = cupsAddOption(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_MONOCHROME, n, &options);
    // The filters' colour management off, as for a calibration print.
    if (!job.colorManaged) n = cupsAddOption("cm-calibration", "true", n, &options);

    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    // A printer of IPP/1.1 only is asked in its own version, as CUPS asks it.
    ipp_attribute_t* versions = cupsFindDestSupported(c.http, dest, c.info, "ipp-versions");
    if (versions && !ippContainsString(versions, "2.0")) ippSetVersion(request, 1, 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, c.uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job.title.c_str());
    cupsEncodeOptions2(request, n, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, n, options, IPP_TAG_JOB);
    cupsFreeOptions(n, options);
    ipp_t* response = cupsDoRequest(c.http, request, c.resource.c_str());  // takes the request
    Created made;
    made.status = cupsLastError();
    made.error = cupsLastErrorString();
    if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) made.id = ippGetInteger(id, 0);
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response))
      if (ippGetGroupTag(a) == IPP_TAG_UNSUPPORTED_GROUP && ippGetName(a) && std::strcmp(ippGetName(a), paper) == 0)
        made.paperIgnored = true;
    ippDelete(response);
    return made;
  }

  // A job the printer made that is not to print: nothing is left waiting
  // for a document that will not come.
  static void Abandon(Connection& c, cups_dest_t* dest, int id) {
    if (id > 0) cupsCancelDestJob(c.http, dest, id);
  }

  void Load(DestList* list) {
    if (addresses_.empty()) {
      cupsEnumDests(CUPS_DEST_FLAGS_NONE, kEnumMsec, nullptr, 0, 0, CollectDest, list);
      return;
    }
    for (const std::string& uri : addresses_) {
      if (cups_dest_t* d = cupsGetDestWithURI(nullptr, uri.c_str())) {
        // Without it the connection would go to the local scheduler.
        d->num_options = cupsAddOption("printer-uri-supported", uri.c_str(), d->num_options, &d->options);
        list->count = cupsCopyDest(d, list->count, &list->dests);
        cupsFreeDests(1, d);
      }
    }
  }

  cups_dest_t* Find(DestList* list, const std::string& name) {
    Load(list);
    for (int i = 0; i < list->count; ++i)
      if (DestName(&list->dests[i]) == name) return &list->dests[i];
    return nullptr;
  }

  std::vector<std::string> addresses_;
};

}  // namespace

std::shared_ptr<PrintSystem> MakeCupsSystem(std::vector<std::string> addresses) {
  return std::make_shared<CupsPrintSystem>(std::move(addresses));
}

}  // namespace print
