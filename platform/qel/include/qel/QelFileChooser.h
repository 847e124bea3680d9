#pragma once
// The desktop's file and folder choosers: pick files to open, a name to save
// under, or a folder. On GTK a native chooser (served by the desktop portal
// where one runs); on the headless backend the answers come from a script
// (qel/QelHeadless.h). The call returns when the user has answered.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qel/QelTypes.h"

class CQelWindow;

namespace qel {

struct FileChooserFilter {
  std::u16string name;                  // "JPEG (*.JPG, *.JPEG)"
  std::vector<std::string> extensions;  // with their dot: ".JPG"; compared ignoring case
};

// A pane of the program's own in the chooser, below its list: rows of check
// boxes, sliders (the program shows their value in a label beside them) and
// labels, and a picture beside the list that the program fills (a preview of
// the chosen file). Each control has a name, which its widget carries too.
struct FileChooserControl {
  enum Kind : int32_t { kRow, kCheck, kSlider, kLabel, kPicture };
  std::string name;
  Kind kind = kLabel;
  std::string row;                // the row it stands in; empty: the pane (rows stand only there)
  std::u16string text;            // a check box's or label's text
  int32_t value = 0;              // a check box: 0 / 1; a slider: its position
  int32_t min = 0, max = 100;     // a slider's range
  int32_t step = 1, page = 10;    // what an arrow key and a click beside the knob move it by
  bool visible = true;            // a hidden row hides what stands in it
  SIZE room{0, 0};                // a picture: the room it may take
  SIZE size{0, 0};                // a picture: its pixels, RGBA rows packed (none: nothing shows)
  std::vector<uint8_t> rgba;
};

struct FileChooserPane {
  enum Change : int32_t { kControl, kFilter, kSelection };
  std::string name;
  std::vector<FileChooserControl> controls;
  // Told on the main thread as the user works the chooser: a control (its
  // name), the filter (its index) or the selection (the first chosen file,
  // empty for none). It may change the controls and the proposed name,
  // which the chooser then shows.
  std::function<void(FileChooserPane& pane, Change change, const std::string& control, int32_t filter,
                     const std::string& file)>
      changed;
  // A save chooser's name as the program proposes it now (empty: as asked);
  // a change shows in the chooser.
  std::u16string proposedName;

  FileChooserControl* Find(const std::string& control) {
    for (FileChooserControl& c : controls) {
      if (c.name == control) return &c;
    }
    return nullptr;
  }
};

// A moment of a chooser that is up, told to the program on the main thread.
struct FileChooserEvent {
  enum Kind : int32_t { kShown, kFilter, kSelection };
  Kind kind = kShown;
  // kShown: the filter about to show, which the program may change;
  // kFilter: the filter the user chose, once for each choice (the filter
  // the program sets as the chooser shows is no choice). An index into the
  // request's filters.
  int32_t filter = -1;
  std::string file;  // kSelection: the first chosen file (UTF-8; empty: none)
};

struct FileChooserRequest {
  enum Action : int32_t { kOpen = 0, kSave = 1, kSelectFolder = 2 };
  Action action = kOpen;
  CQelWindow* parent = nullptr;   // the chooser is modal over it (null: none)
  std::u16string title;           // empty: the chooser's own
  std::string folder;             // where it starts (UTF-8 path); empty: its default
  std::u16string name;            // save: the proposed file name
  std::vector<FileChooserFilter> filters;  // open and save; none lists every file
  int32_t selectedFilter = 0;
  bool multiple = false;          // open: several files
  FileChooserPane* pane = nullptr;  // the caller's own pane (null: none); its controls end as the user left them
  bool confirmOverwrite = true;   // save: asks before a file that exists is chosen (false: the caller asks)
  // Save: the path the program writes for the one the user confirms with
  // the filter in use (its extension added); unset: the path confirmed.
  // Where that final path is another and a file is there, the chooser
  // asked about the wrong name: `replaceFinal` asks about the final one,
  // and No shows the chooser again with it. Unset, No is the answer.
  std::function<std::string(const std::string& confirmed, int32_t filter)> finalName;
  std::function<bool(const std::string& finalPath)> replaceFinal;
  // Centred on the main screen (the primary monitor) rather than over its
  // parent; a chooser the desktop portal shows is placed by the portal.
  bool onMainScreen = false;
  // Told as the chooser shows (once) and as the user picks a filter or
  // files (empty: nothing told). A chooser the desktop portal shows runs in
  // the portal's process, which tells nothing until it is answered.
  std::function<void(FileChooserEvent& event)> told;
  // Return, keypad Enter and Escape answer the chooser only from their own
  // keys: those symbols coming from any other key (an input method, a key
  // mapped or sent for them) are swallowed, pressed and released.
  bool realAnswerKeysOnly = false;
};

struct FileChooserResult {
  bool chosen = false;             // false: cancelled, or no chooser could be shown
  std::vector<std::string> paths;  // UTF-8, absolute; a save's is the final path
  int32_t filter = -1;             // the filter in use when it was answered
  // Save: the user agreed to replace the file at the final path (a file
  // was there when the chooser or `replaceFinal` asked about that very
  // path). Otherwise the path is a new name, and a file another program
  // puts there meanwhile is no file the user agreed to lose.
  bool replaces = false;
};

// Whether `name` ends with one of the extensions, ignoring ASCII case.
QEL_API bool NameHasExtension(std::string_view name, const std::vector<std::string>& extensions);

// Runs the chooser; while it is up the program counts a modal window as in
// front (QelIsModalInFront).
QEL_API FileChooserResult RunFileChooser(const FileChooserRequest& request);
// Whether a chooser is up now.
QEL_API bool FileChooserOpen();

}  // namespace qel
