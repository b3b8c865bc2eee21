// Addresses: any text parses, and every parsed address reads back from its own text.
#include "robot/core/address.h"

#include "tests/fuzz/fuzz_support.h"

int fuzz_address(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  FidoAddress base;
  base.zone = static_cast<std::int16_t>(in.byte() | in.byte() << 8);
  base.net = static_cast<std::int16_t>(in.byte() | in.byte() << 8);
  base.node = static_cast<std::int16_t>(in.byte() | in.byte() << 8);
  base.point = static_cast<std::int16_t>(in.byte() | in.byte() << 8);
  FidoAddress a = parse_address(in.rest(), base);
  FidoAddress other;
  FUZZ_CHECK(parse_address(format_address(a), other) == a);
  FUZZ_CHECK(parse_address(format_address(base), other) == base);
  return 0;
}

FUZZ_TARGET(fuzz_address)
