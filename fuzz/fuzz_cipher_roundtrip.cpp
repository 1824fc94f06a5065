// Encrypting and then decrypting with the same password and offset restores any data; the
// widest and the portable loops write the same bytes, which agree with the pass-by-pass form.
#include "cipher.h"
#include "fuzz_input.h"
#include "reference_coding.h"

using fuzzing::Buffer;
using veilbox::BlockLoops;
using veilbox::CipherDirection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzInput input(data, size);
  const int32_t offset = input.TakeInt32();
  // Where the output starts within its buffer: the loops align their stores first.
  const size_t shift = input.TakeByte() % 32;
  const Buffer password = input.TakeBytes(size_t{input.TakeByte()} + 1);  // 1 ... 256 bytes
  const Buffer plain = input.Rest();
  const size_t n = plain.size();

  Buffer widest(shift + n), portable(shift + n);
  veilbox::ApplyCipher(CipherDirection::Encrypt, plain.data(), widest.data() + shift, n,
                       password.data(), password.size(), offset, BlockLoops::Widest);
  veilbox::ApplyCipher(CipherDirection::Encrypt, plain.data(), portable.data() + shift, n,
                       password.data(), password.size(), offset, BlockLoops::Portable);
  fuzzing::Check(widest == portable);
  const Buffer encrypted(widest.begin() + static_cast<ptrdiff_t>(shift), widest.end());

  // The literal form costs passes × bytes; keep it to inputs where that stays quick.
  if (password.size() * n <= 64 * 1024) {
    const std::string expected =
        reference::Cipher(true, fuzzing::View(plain), fuzzing::View(password), offset);
    fuzzing::Check(fuzzing::View(encrypted) == expected);
  }

  // Decrypting in place, as the buffers may be the same, restores the data.
  for (BlockLoops loops : {BlockLoops::Widest, BlockLoops::Narrow, BlockLoops::Portable}) {
    Buffer back = encrypted;
    veilbox::ApplyCipher(CipherDirection::Decrypt, back.data(), back.data(), n, password.data(),
                         password.size(), offset, loops);
    fuzzing::Check(back == plain);
  }
  return 0;
}
