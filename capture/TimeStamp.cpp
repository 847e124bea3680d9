/*
 * Stamps the current date onto a photo using eleven loaded pictures: picture n is drawn for digit
 * n, and picture 10 is drawn between month, day and year. Constructing a CTimeStamp makes it the
 * object GetPtr returns and deletes any earlier one; a namespace-scope owner deletes the last one
 * when static objects are destroyed. Init loads all eleven pictures or keeps none. AddTimeStampFor
 * then scales the pictures to a share of the photo's width, lays them right to left as layers
 * above the photo, and merges everything back into one layer.
 */
#include "TimeStamp.h"

#include <cstdio>

#include "ORVGF.h"
#include "ORVImageTools.h"
#include "ORVPubTools.h"
#include "qel/QelWideText.h"

namespace {

CTimeStamp* g_stamp = nullptr;
// Process-wide, so a missing picture is reported once, however many times Init runs.
bool g_missingLogged = false;

// The panel keeps the stamp for the life of the bundle; the bundle can be
// unloaded and loaded again, so its pictures go with it.
struct StampOwner {
  ~StampOwner() { delete g_stamp; }
} g_stampOwner;

}  // namespace

CTimeStamp::CTimeStamp() {
  // The previous instance's destructor sees that g_stamp still points to it and clears it, before
  // this object takes its place.
  delete g_stamp;
  g_stamp = this;
  Init();
}

CTimeStamp::~CTimeStamp() {
  UnInit();
  if (g_stamp == this) g_stamp = nullptr;
}

CTimeStamp* CTimeStamp::GetPtr() { return g_stamp; }

int32_t CTimeStamp::Init() {
  UnInit();
  // Loads 0.png through 10.png; index 10 is the separator that DateIndexes writes.
  for (int n = 0; n <= 10; ++n) {
    const std::u16string name = QelFromUTF8(std::to_string(n) + ".png");
    const std::u16string path = ORVGF::GetUIFile(name.c_str(), ORVGF::vGetModuleInst());
    PubImage::QelPicture* picture = path.empty() ? nullptr : ORVGF::OpenImageFile(path.c_str(), 1, nullptr, nullptr, 0);
    SIZE size{0, 0};
    if (!picture || picture->GetSize(&size) != 0 || size.cx <= 0 || size.cy <= 0) {
      if (picture) picture->Release();
      if (!g_missingLogged) {
        std::fprintf(stderr, "capture: the stamp picture %s cannot be read; photos are not stamped\n",
                     QelTerminalText(path).c_str());
        g_missingLogged = true;
      }
      // Releases any pictures already loaded, so m_bLoaded stays false and AddTimeStampFor does
      // nothing.
      UnInit();
      return 0;
    }
    m_digits[size_t(n)] = picture;
    m_sizes[size_t(n)] = size;
  }
  m_bLoaded = true;
  return 1;
}

void CTimeStamp::UnInit() {
  for (auto& p : m_digits) {
    if (p) p->Release();
    p = nullptr;
  }
  m_sizes.fill(SIZE{0, 0});
  m_bLoaded = false;
}

// Fills ten indexes as month, separator, day, separator, year. Month 11 gives 1,1; day 5 gives
// 0,5; the year gives its last four digits.
void CTimeStamp::DateIndexes(int32_t year, int32_t month, int32_t day, int32_t* i) {
  i[0] = month / 10;
  i[1] = month % 10;
  i[2] = 10;
  i[3] = day / 10;
  i[4] = day % 10;
  i[5] = 10;
  i[6] = year / 1000 % 10;
  i[7] = year / 100 % 10;
  i[8] = year / 10 % 10;
  i[9] = year % 10;
}

void CTimeStamp::GetSystemTime(int32_t* indexes, int32_t count) {
  // With fewer than ten slots, nothing is written.
  if (!indexes || count < 10) return;
  FILETIME today;
  CORVPubTools::CurrentDate(&today);
  uint32_t year = 0, month = 0, day = 0;
  CORVPubTools::GetDateFromFileTime(&today, year, month, day);
  DateIndexes(int32_t(year), int32_t(month), int32_t(day), indexes);
}

double CTimeStamp::WidthFraction(int32_t width) {
  // Narrower photos get a wider stamp: up to 319 pixels 0.618, from 320 to 639 0.582, otherwise
  // 0.382.
  if (width <= 319) return 0.618;
  if (width <= 639) return 0.582;
  return 0.382;
}

int32_t CTimeStamp::AddTimeStamp(PubImage::QelPicture* picture, double widthFraction, double rightMargin,
                                 double bottomMargin) {
  int32_t indexes[10];
  GetSystemTime(indexes, 10);
  return AddTimeStampFor(picture, indexes, widthFraction, rightMargin, bottomMargin);
}

int32_t CTimeStamp::AddTimeStampFor(PubImage::QelPicture* picture, const int32_t* indexes, double widthFraction,
                                    double rightMargin, double bottomMargin) {
  if (!picture || !indexes || !m_bLoaded) return 0;
  SIZE size{0, 0};
  if (picture->GetSize(&size) != 0 || size.cx <= 0 || size.cy <= 0) return 0;
  // Starts at the right edge inside the margin, then moves left one picture at a time.
  int32_t x = int32_t((1.0 - rightMargin) * size.cx);
  const int32_t baseline = int32_t((1.0 - bottomMargin) * size.cy);
  int64_t sumWidth = 0;
  for (int i = 0; i < 10; ++i) sumWidth += m_sizes[size_t(indexes[i])].cx;
  if (sumWidth <= 0) return 0;
  // Makes the ten pictures together span widthFraction of the photo: a 1000-pixel photo with
  // fraction 0.382 and pictures 200 pixels wide in total gives scale 1.91.
  const double scale = size.cx * widthFraction / double(sumWidth);
  for (int i = 9; i >= 0; --i) {
    const int32_t n = indexes[i];
    if (n < 0 || n > 10) return 0;
    PubImage::QelLayer* source = m_digits[size_t(n)]->GetActiveLayer();
    PubImage::QelLayer* digit = source ? ORVGF::Resample(source, scale, scale) : nullptr;
    if (!digit) continue;
    _QELRECT r{};
    digit->GetRect(&r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Steps left by 0.838 of the scaled width, so each picture overlaps the one to its right.
    x -= int32_t(0.838 * m_sizes[size_t(n)].cx * scale);
    _QELRECT placed{x, baseline - h, x + w, baseline};
    digit->SetRect(&placed);
    // Layer positions here are 1-based; count + 1 puts the digit above every existing layer.
    picture->InsertLayer(picture->GetLayerCount() + 1, digit);
    digit->Release();
  }
  // One layer again: the photo with the stamp drawn in.
  PubImage::QelLayer* merged = picture->MergeLayers();
  if (!merged) return 0;
  // Removes every old layer, the photo included, so that only the merged layer is inserted back.
  while (picture->GetLayerCount() > 0) {
    PubImage::QelLayer* old = picture->GetLayer(1);
    picture->RemoveLayer(1);
    if (old) old->Release();
  }
  picture->InsertLayer(1, merged);
  merged->Release();
  return 1;
}
