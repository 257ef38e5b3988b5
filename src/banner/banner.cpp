// The two banner lines over the usage text, and the start-up step that shows the credits
// instead of anything else when the first argument is the code word.
#include "banner/banner.h"

#include "banner/stored_texts.h"
#include "screen/console.h"

void PrintBanner(const ShortText& name) {
  ShortText line = Spaces(10);
  Append(line, PlainText(kBannerText1));
  Append(line, PlainText(kBannerText2));
  Append(line, name);
  ConsoleWrite(line);
  ConsoleLineEnd();

  line = Spaces(4);
  Append(line, PlainText(kBannerText3));
  Append(line, ", ");
  Append(line, PlainText(kBannerText4));
  Append(line, " ");
  Append(line, " - ");
  Append(line, PlainText(kBannerText5));
  ConsoleWrite(line);
  ConsoleLineEnd();
}

void BannerStartup(const ShortText& first_argument) {
  // Byte for byte and case-sensitive: any other argument is a database path.
  if (first_argument == PlainText(kCreditsCodeWord)) ShowCredits();
}
