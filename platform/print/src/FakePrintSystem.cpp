// The fake print system of headless runs: printers, papers and margins from
// a fixture file; every job is kept as a PDF in the spool folder.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "print/PrintSystem.h"

namespace print {
namespace {

// Returns the attribute's text copied out of libxml's buffer, which is freed here. The fallback is
// used only when the attribute is absent; an attribute written as empty yields "".
std::string Prop(xmlNode* node, const char* name, const std::string& fallback = "") {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return fallback;
  std::string text(reinterpret_cast<char*>(value));
  xmlFree(value);
  return text;
}

// Accepts only a whole decimal number from 0 to 10000000. Anything else gives the fallback:
// "21590" gives 21590, while "12mm", "-5" and a missing attribute give 0.
int32_t IntProp(xmlNode* node, const char* name, int32_t fallback = 0) {
  std::string text = Prop(node, name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  return end && *end == 0 && v >= 0 && v <= 10000000 ? int32_t(v) : fallback;
}

// Only element nodes match, so the loops below skip the text and comment nodes that lie between
// fixture elements.
bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Keeps letters, digits, blanks, '-', '_' and '.' of a title for a file name.
std::string FileSafe(const std::string& title) {
  std::string out;
  for (unsigned char c : title) {
    // Bytes of 0x80 and above are kept, so UTF-8 titles pass through. Any other character, such as
    // '/', becomes '_', so "a/b" becomes "a_b".
    if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c >= 0x80) out += char(c);
    else out += '_';
    if (out.size() >= 80) break;
  }
  // The name is never empty and never starts with a dot. For example, "" becomes "_" and "..x"
  // becomes "_..x".
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

// Answers printer and media questions from the entries parsed out of the fixture. Submit copies
// the job's PDF into the spool folder under a numbered name and writes a key=value record beside
// it.
class FakePrintSystem : public PrintSystem {
 public:
  struct Entry {
    Printer printer;
    std::vector<Media> media;
    // When set, Submit refuses every job sent to this printer.
    bool rejects = false;
  };

  FakePrintSystem(std::vector<Entry> entries, std::string spool, std::string heldUntil)
      : entries_(std::move(entries)), spool_(std::move(spool)), heldUntil_(std::move(heldUntil)) {}

  // Waits on the hold file first, as the other query does, so a held fixture stalls both printer
  // queries.
  std::vector<Printer> Printers() override {
    Held();
    std::vector<Printer> out;
    for (const Entry& e : entries_) out.push_back(e.printer);
    return out;
  }

  // The first entry with the name answers; an unknown name gives an empty list.
  std::vector<Media> MediaOf(const std::string& printer) override {
    Held();
    for (const Entry& e : entries_)
      if (e.printer.name == printer) return e.media;
    return {};
  }

  JobResult Submit(const JobRequest& job) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* entry = nullptr;
    // The loop keeps the last entry with a matching name.
    for (const Entry& e : entries_)
      if (e.printer.name == job.printer) entry = &e;
    if (!entry) return {false, 0, "no printer \"" + job.printer + "\""};
    if (entry->rejects) return {false, 0, "the printer refused the job"};
    std::error_code ec;
    // Errors here are ignored; a spool folder that cannot be made shows up as a failure of
    // copy_file.
    std::filesystem::create_directories(spool_, ec);
    // Ids continue from the last job, starting at 1. A file with this id and title that is left
    // from an earlier run is skipped: with "1-Report.pdf" present, the next "Report" job gets id
    // 2.
    int32_t id = ++jobs_;
    while (std::filesystem::exists(spool_ + "/" + std::to_string(id) + "-" + FileSafe(job.title) + ".pdf")) id = ++jobs_;
    std::string base = spool_ + "/" + std::to_string(id) + "-" + FileSafe(job.title);
    std::filesystem::copy_file(job.pdfPath, base + ".pdf", ec);
    if (ec) return {false, 0, ec.message()};
    std::ofstream side(base + ".txt");
    side << "printer=" << job.printer << "\ncopies=" << job.copies << "\nmedia=" << job.mediaId
         << "\ncolor=" << (job.color ? 1 : 0) << "\ncolor-managed=" << (job.colorManaged ? 1 : 0)
         << "\ntitle=" << job.title << "\n";
    if (!side) return {false, 0, "cannot write the job's record"};
    return {true, id, ""};
  }

 private:
  // A slow print server: no answer until the file is there.
  void Held() const {
    // An empty path never waits. An error from exists counts as "not there", so polling continues
    // every 20 ms until the file appears.
    std::error_code ec;
    while (!heldUntil_.empty() && !std::filesystem::exists(heldUntil_, ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<Entry> entries_;
  std::string spool_;
  std::string heldUntil_;
  // Held only by Submit, around the id counter and the spool file names.
  std::mutex mutex_;
  int32_t jobs_ = 0;
};

}  // namespace

// Returns null when the file cannot be parsed or its root is not PrintFixture. XML_PARSE_NONET
// keeps the parser off the network. *held tells the caller whether a hold file was named.
std::shared_ptr<PrintSystem> MakeFakeSystem(const std::string& fixturePath, bool* held) {
  xmlDoc* doc = xmlReadFile(fixturePath.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return nullptr;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || !Named(root, "PrintFixture")) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  // Relative paths resolve against the fixture's folder: with /t/f.xml and spool="out", jobs go to
  // /t/out.
  std::filesystem::path folder = std::filesystem::path(fixturePath).parent_path();
  std::string spool = Prop(root, "spool", "spool");
  // The environment variable overrides the attribute and is also resolved against the fixture's
  // folder when it is relative.
  if (const char* env = std::getenv("DUNSELLOW_PRINT_SPOOL"); env && *env) spool = env;
  if (std::filesystem::path(spool).is_relative()) spool = (folder / spool).string();
  std::string heldUntil = Prop(root, "heldUntil");
  if (!heldUntil.empty() && std::filesystem::path(heldUntil).is_relative()) heldUntil = (folder / heldUntil).string();
  if (held) *held = !heldUntil.empty();

  std::vector<FakePrintSystem::Entry> entries;
  for (xmlNode* p = root->children; p; p = p->next) {
    if (!Named(p, "Printer")) continue;
    FakePrintSystem::Entry e;
    e.printer.name = Prop(p, "name");
    // A printer without a name is left out entirely.
    if (e.printer.name.empty()) continue;
    e.printer.makeAndModel = Prop(p, "makeAndModel");
    e.printer.isDefault = Prop(p, "default") == "1";
    // Only "1" means true. Colour defaults to true when the attribute is missing, but color=""
    // gives false.
    e.printer.color = Prop(p, "color", "1") == "1";
    e.rejects = Prop(p, "rejects") == "1";
    for (xmlNode* m = p->children; m; m = m->next) {
      if (!Named(m, "Media")) continue;
      Media media;
      media.id = Prop(m, "id");
      media.name = Prop(m, "name", media.id);
      // These use the units of BuiltinMedia, where A4 is 21000 by 29700.
      media.width = IntProp(m, "width");
      media.height = IntProp(m, "height");
      media.left = IntProp(m, "left");
      media.right = IntProp(m, "right");
      media.top = IntProp(m, "top");
      media.bottom = IntProp(m, "bottom");
      // A media without an id or with a zero size is dropped; its printer is still listed,
      // possibly with no media.
      if (media.width > 0 && media.height > 0 && !media.id.empty()) e.media.push_back(media);
    }
    entries.push_back(std::move(e));
  }
  // Every value has already been copied into std::string, so the document can go.
  xmlFreeDoc(doc);
  return std::make_shared<FakePrintSystem>(std::move(entries), spool, heldUntil);
}

}  // namespace print
