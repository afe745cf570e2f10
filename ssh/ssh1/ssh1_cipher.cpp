/*
 * Keys one of the three SSH-1 ciphers and runs it over whole blocks in place. Create returns
 * either an object with both directions ready or null, so Process uses its context without
 * checking it. The cipher number picks the storage: 3des lives in tripleDes_, the other two in
 * contexts_.
 */
#include "ssh/ssh1/ssh1_cipher.h"

#include "ssh/options/ssh_options.h"

std::unique_ptr<IDvSsh1Cipher> IDvSsh1Cipher::Create(uint8_t number,
                                                     const uint8_t key[kSsh1SessionKeyBytes]) {
    // An unknown number becomes 3des before it is stored, so Name, Number and Process agree on the
    // cipher.
    if (number != kSsh1CipherDes && number != kSsh1CipherBlowfish) number = kSsh1Cipher3Des;
    std::unique_ptr<IDvSsh1Cipher> cipher(new IDvSsh1Cipher(number));
    if (number == kSsh1Cipher3Des) {
        if (!cipher->tripleDes_[0].Init(key, 24, true) || !cipher->tripleDes_[1].Init(key, 24, false))
            return nullptr;
        return cipher;
    }
    const uint8_t iv[8] = {};
    for (int direction = 0; direction < 2; ++direction) {
        cipher->contexts_[direction] = CreateSsh1Cipher(number);
        if (!cipher->contexts_[direction] || !cipher->contexts_[direction]->Init(key, iv, direction == 0))
            return nullptr;
    }
    return cipher;
}

const char* IDvSsh1Cipher::Name() const {
    return number_ == kSsh1CipherDes ? "des" : number_ == kSsh1CipherBlowfish ? "blowfish" : "3des";
}

bool IDvSsh1Cipher::Process(bool encrypt, uint8_t* data, size_t length) {
    const int direction = encrypt ? 0 : 1;
    if (length % 8 != 0) return false;
    if (number_ == kSsh1Cipher3Des) return tripleDes_[direction].Process(data, length);
    return contexts_[direction]->Crypt(data, data, length);
}
