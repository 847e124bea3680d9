#pragma once
// File dialogs with a pane of their own in the chooser: CNavNibDialog shows
// the pane a subclass describes (its interface file and pane name name it)
// and hands it what the user does there; CNavOpenImage previews the chosen
// picture or movie while its check box is on; CNavSaveImage keeps a JPEG
// quality (a slider, 90 at first) and an option of the lossless formats (a
// check box), each shown for the formats it serves, and keeps the save
// name's extension in step with the format as CNavSaveDialog does.
#include <cstdint>
#include <string>

#include "NavDialog.h"

class CNavNibDialog : public CNavDialog {
 public:
  // The pane's interface file and pane name.
  virtual const char* GetNavNibName() const { return "Nav"; }
  virtual const char* GetNavNibWindowName() const = 0;
  // The pane is made and about to show.
  virtual void NavNibPaneLoaded() {}
  // The user worked a control of the pane (its name).
  virtual void HandleNavCommand(const std::string& control) {}
  // The chooser's first chosen file changed (empty: none).
  virtual void HandleNavSelection(const std::string& file) {}

  // The pane as it stands (its controls' values, what shows).
  qel::FileChooserPane& Pane() { return pane_; }
  qel::FileChooserControl* Control(const std::string& name) { return pane_.Find(name); }

 protected:
  // Puts the pane's controls into `pane`.
  virtual void BuildPane(qel::FileChooserPane& pane) = 0;
  void PrepareRequest(qel::FileChooserRequest& request) override;

  qel::FileChooserPane pane_;
};

class CNavOpenImage : public CNavNibDialog {
 public:
  static constexpr const char* kShowPreview = "chck_1003";
  static constexpr const char* kPreview = "view_preview";

  const char* GetNavNibWindowName() const override { return "NavOpenImage"; }
  void HandleNavCommand(const std::string& control) override;
  void HandleNavSelection(const std::string& file) override;

 protected:
  void BuildPane(qel::FileChooserPane& pane) override;

 private:
  // The file's picture (a movie's first), fitted into the preview's room
  // less 2 pixels each side and never enlarged; none while the check box is
  // off or the file cannot be read.
  void Preview();
  std::string file_;
};

class CNavSaveImage : public CNavNibDialog {
 public:
  static constexpr const char* kOptions = "usep_1003";
  static constexpr const char* kQuality = "scrl_1001";
  static constexpr const char* kQualityValue = "stva_1003";
  static constexpr const char* kQualityLabels[] = {"stqt_1002", "stqt_1007", "stqt_1008"};
  static constexpr const char* kOption = "chk_1022";

  const char* GetNavNibWindowName() const override { return "NavSaveImage"; }
  void SetDefaultSaveName(const WCHAR* name);
  const std::u16string& SaveName() const { return save_name_; }
  // The name's extension follows the format; the options shown are the
  // format's: the quality for JPEG (and PSF), the option for TIFF (and TGA).
  void SetFormatSelection(int32_t index) override;
  void HandleNavCommand(const std::string& control) override;
  int32_t Quality() const { return quality_; }
  bool Option() const { return option_; }

 protected:
  void BuildPane(qel::FileChooserPane& pane) override;
  void PrepareRequest(qel::FileChooserRequest& request) override;
  void FollowFormat(NavReplyRecord& reply, int32_t format) override;

 private:
  void ShowOptions();
  std::u16string save_name_;
  int32_t quality_ = 90;
  bool option_ = false;
};
