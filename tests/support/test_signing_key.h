// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <memory>

// An Ed25519 key pair made for one test, never stored: signs feeds and
// packages as the release tooling would.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();

    // Raw 32 bytes, as the build's update key.
    QByteArray publicKey() const;
    // Raw 64 bytes.
    QByteArray sign(const QByteArray &message) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};
