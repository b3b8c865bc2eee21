// Any catalogue file and any handle: the current text stays within its capacity and formats
// without harm.
#include "robot/core/catalogue.h"
#include "robot/core/run.h"
#include "tests/fuzz/fuzz_support.h"

int fuzz_catalogue(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  // The first byte sets the handle's length, 0 to 47: a byte of 50 asks for 2 characters. What
  // follows the handle is the catalogue.
  const std::string handle = in.text(in.byte() % 48);
  const std::string catalogue = in.rest();
  fuzz_write("brindlex.msg", reinterpret_cast<const std::uint8_t*>(catalogue.data()),
             catalogue.size());
  Run run;
  run.settings.home_dir = ".\\";
  fuzz_dir();
  FUZZ_CHECK(load_catalogue(run, "brindlex.msg"));
  FUZZ_CHECK(run.catalogue.catalogue_text.size() <= 8000);
  // The two fixed handles are tried with every input, whatever handle its bytes give.
  for (const std::string& h : {handle, std::string("NEWAREA"), std::string("REQUEST")}) {
    FUZZ_CHECK(message_text(run, h).size() <= 1023);
    // No size check here: the call only has to return, whatever directives meet these arguments.
    const std::string text =
        message_text(run, h, {"2:5020/100", 42, h, -1, catalogue.substr(0, 300)});
    (void)text;
  }
  return 0;
}

FUZZ_TARGET(fuzz_catalogue)
