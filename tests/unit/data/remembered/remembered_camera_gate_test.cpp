// SPDX-License-Identifier: MIT
#include "data/platform/settings_store.h"
#include "data/services/remembered/camera_key_pair.h"
#include "data/services/remembered/camera_key_proof.h"
#include "data/services/remembered/remembered_camera_gate.h"
#include "data/services/remembered/remembered_camera_store.h"
#include "domain/errors/format_error.h"
#include "domain/errors/state_error.h"
#include "support/isolated_home.h"
#include "support/wait_for_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Outcome = RememberedCameraGate::Outcome;

const QString fingerprint = QStringLiteral("AB:CD:EF");
const QString origin = QStringLiteral("https://192.168.1.20:8091");
const QString phone = QStringLiteral("192.168.1.50");

class RememberedCameraGateTest : public testing::Test {
protected:
    RememberedCameraGateTest()
        : key(CameraKeyPair::generate())
        , gate(store, [this] { return now; })
    {
        camera = waitForTask(store.remember(key.publicKey(), QStringLiteral("Pixel 7 · Chrome")));
    }

    // What an honest camera sends: a nonce asked for, signed for `signedFor`.
    RememberedCameraGate::Answer prove(const CameraKeyPair &signer, const QString &signedFor = origin,
        const QString &presentedAs = origin, const QString &from = phone)
    {
        const RememberedCameraGate::Answer challenge = gate.challenge(camera.id, from);
        if (challenge.outcome != Outcome::granted)
            return challenge;
        const QByteArray signature
            = signer.sign(CameraKeyProof::signedBytes(challenge.nonce, fingerprint, signedFor));
        return gate.admit(camera.id, challenge.nonce, signature, presentedAs, fingerprint, from);
    }

    IsolatedHome home;
    SettingsStore settings;
    RememberedCameraStore store { settings };
    CameraKeyPair key;
    RememberedCamera camera;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    RememberedCameraGate gate;
};

TEST_F(RememberedCameraGateTest, AdmitsOnlyAProofMadeWithTheCamerasKeyForThisReceiverAndOrigin)
{
    const CameraKeyPair stranger = CameraKeyPair::generate();
    struct Case {
        const char *what;
        std::function<RememberedCameraGate::Answer()> attempt;
        Outcome expected;
    };
    const Case cases[] = {
        { "remembered, honest", [&] { return prove(key); }, Outcome::granted },
        { "another key", [&] { return prove(stranger); }, Outcome::refused },
        { "signed for another origin", [&] { return prove(key, QStringLiteral("https://evil.example")); },
            Outcome::refused },
        { "replayed from another origin",
            [&] { return prove(key, origin, QStringLiteral("http://localhost:8091")); }, Outcome::refused },
        { "signed for another receiver",
            [&] {
                const auto challenge = gate.challenge(camera.id, phone);
                const QByteArray signature = key.sign(
                    CameraKeyProof::signedBytes(challenge.nonce, QStringLiteral("11:22:33"), origin));
                return gate.admit(camera.id, challenge.nonce, signature, origin, fingerprint, phone);
            },
            Outcome::refused },
        { "nonce never issued",
            [&] {
                const QByteArray nonce = "bm90LWlzc3VlZA";
                return gate.admit(camera.id, nonce,
                    key.sign(CameraKeyProof::signedBytes(nonce, fingerprint, origin)), origin, fingerprint, phone);
            },
            Outcome::refused },
        { "nonce asked for from another address",
            [&] {
                const auto challenge = gate.challenge(camera.id, QStringLiteral("192.168.1.66"));
                return gate.admit(camera.id, challenge.nonce,
                    key.sign(CameraKeyProof::signedBytes(challenge.nonce, fingerprint, origin)), origin, fingerprint,
                    phone);
            },
            Outcome::refused },
        { "signature garbage",
            [&] {
                const auto challenge = gate.challenge(camera.id, phone);
                return gate.admit(camera.id, challenge.nonce, QByteArray(64, 'x'), origin, fingerprint, phone);
            },
            Outcome::refused },
        { "unknown camera", [&] { return gate.challenge(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA"), phone); },
            Outcome::forgotten },
    };
    for (const Case &c : cases) {
        now += 10s; // a fresh allowance for each case: the burst has its own test
        EXPECT_EQ(c.attempt().outcome, c.expected) << c.what;
    }
}

TEST_F(RememberedCameraGateTest, ANonceServesOnceAndNotAfterItsLifetime)
{
    const auto challenge = gate.challenge(camera.id, phone);
    const QByteArray signature = key.sign(CameraKeyProof::signedBytes(challenge.nonce, fingerprint, origin));
    EXPECT_EQ(gate.admit(camera.id, challenge.nonce, signature, origin, fingerprint, phone).outcome, Outcome::granted);
    EXPECT_EQ(gate.admit(camera.id, challenge.nonce, signature, origin, fingerprint, phone).outcome, Outcome::refused);

    now += 10s;
    const auto late = gate.challenge(camera.id, phone);
    now += RememberedCameraGate::nonceLifetime;
    EXPECT_EQ(gate.admit(camera.id, late.nonce, key.sign(CameraKeyProof::signedBytes(late.nonce, fingerprint, origin)),
                  origin, fingerprint, phone)
                  .outcome,
        Outcome::refused);
}

TEST_F(RememberedCameraGateTest, AForgottenCameraIsRefusedEvenWithANonceInHand)
{
    const auto challenge = gate.challenge(camera.id, phone);
    ASSERT_TRUE(waitForTask(store.forget(camera.id)));
    EXPECT_EQ(gate.admit(camera.id, challenge.nonce,
                  key.sign(CameraKeyProof::signedBytes(challenge.nonce, fingerprint, origin)), origin, fingerprint,
                  phone)
                  .outcome,
        Outcome::forgotten);
    EXPECT_EQ(gate.challenge(camera.id, phone).outcome, Outcome::forgotten);
}

TEST_F(RememberedCameraGateTest, AGuessingBurstIsBoundedPerAddressAndTheRightKeyWaitsItsTurn)
{
    const CameraKeyPair guesser = CameraKeyPair::generate();
    int refused = 0;
    int limited = 0;
    for (int i = 0; i < 50; ++i) {
        const Outcome outcome = prove(guesser).outcome;
        refused += outcome == Outcome::refused;
        limited += outcome == Outcome::tooManyAttempts;
    }
    // Each guess costs a challenge and a failure: the burst allows a few.
    EXPECT_LE(refused, AttemptLimiter::burst);
    EXPECT_EQ(refused + limited, 50);
    const auto blocked = prove(key);
    EXPECT_EQ(blocked.outcome, Outcome::tooManyAttempts);
    EXPECT_GE(blocked.retryAfter, 1s);
    // Another address is not held up by this one.
    EXPECT_EQ(prove(key, origin, origin, QStringLiteral("192.168.1.51")).outcome, Outcome::granted);
    // And the burst refills with time.
    now += 10s;
    EXPECT_EQ(prove(key).outcome, Outcome::granted);
}

TEST(RememberedCameraStoreTest, KeepsPublicKeysOnlyOneEntryPerKeyAndRefusesWhatIsNoKey)
{
    IsolatedHome home;
    SettingsStore settings;
    RememberedCameraStore store(settings);
    const CameraKeyPair key = CameraKeyPair::generate();
    const RememberedCamera first = waitForTask(store.remember(key.publicKey(), QStringLiteral("Pixel 7\n\x01 · Chrome")));
    const RememberedCamera again = waitForTask(store.remember(key.publicKey(), QStringLiteral("Pixel 7 · Firefox")));
    EXPECT_EQ(first.id, again.id);
    EXPECT_EQ(first.name, QStringLiteral("Pixel 7 · Chrome"));
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_EQ(store.list().front().name, QStringLiteral("Pixel 7 · Firefox"));
    EXPECT_EQ(first.id.size(), 22);

    EXPECT_THROW(waitForTask(store.remember(QByteArray("not a key"), QStringLiteral("x"))), FormatError);
    // The file names no private key and is the owner's alone.
    QFile file(settings.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("PRIVATE"));
    EXPECT_EQ(QFileInfo(settings.filePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    for (std::size_t i = 1; i < RememberedCameraStore::maxCameras; ++i)
        waitForTask(store.remember(CameraKeyPair::generate().publicKey(), QStringLiteral("Camera")));
    EXPECT_THROW(waitForTask(store.remember(CameraKeyPair::generate().publicKey(), QStringLiteral("One too many"))),
        StateError);
}

TEST(RememberedCameraStoreTest, SeesAForgetMadeByAnotherProcess)
{
    IsolatedHome home;
    SettingsStore settings;
    RememberedCameraStore store(settings);
    const RememberedCamera camera
        = waitForTask(store.remember(CameraKeyPair::generate().publicKey(), QStringLiteral("Laptop")));
    {
        // `kestrova settings forget` works on a store of its own.
        SettingsStore otherSettings;
        RememberedCameraStore other(otherSettings);
        EXPECT_TRUE(waitForTask(other.forget(camera.id)));
    }
    EXPECT_FALSE(store.find(camera.id));
}

} // namespace
