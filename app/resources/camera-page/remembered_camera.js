// SPDX-License-Identifier: MIT
// This page's side of being remembered: answering the receiver's offer with
// this origin's public key (the same one every time it asks), keeping the
// record it answers with, and letting it go when the receiver forgets.
// A browser that cannot keep a key (no IndexedDB in a private window) just
// stays a phone that scans codes.
// A classic script loaded after remembered_receiver.js and before camera.js.
'use strict';

class RememberedCamera {
  // note: the page's line that says whether the receiver remembers it.
  constructor({ origin, note }) {
    this.origin = origin;
    this.note = note;
    // The record to reconnect with, once loaded or made.
    this.record = null;
    // The receiver's offer while it is answered.
    this.offer = null;
  }

  async load() {
    const remembered = KestrovaRemembered;
    this.record = remembered.available() ? await remembered.loadRecord(this.origin).catch(() => null) : null;
    return this.record;
  }

  async answerOffer(message, send) {
    const remembered = KestrovaRemembered;
    const offer = remembered.readOffer(message);
    if (!offer || !remembered.available()) return;
    try {
      const keyPair = await remembered.keyPairFor(this.origin);
      this.offer = { ...offer, keyPair };
      send({ type: 'remember_me', publicKey: await remembered.publicKeyText(keyPair),
        name: await remembered.thisCameraName() });
    } catch {
      this.offer = null;
    }
  }

  async keep(message) {
    const answer = KestrovaRemembered.readRemembered(message);
    const offer = this.offer;
    this.offer = null;
    if (!answer || !offer) return;
    this.note.hidden = false;
    if (answer.refused) {
      this.note.textContent = `${offer.name} will not remember this phone: ${answer.refused}`;
      return;
    }
    const record = { origin: this.origin, camera: answer.camera, receiver: offer.receiver,
      receiverName: offer.name, keyPair: offer.keyPair };
    try {
      await KestrovaRemembered.saveRecord(record);
    } catch {
      this.note.textContent = 'This browser could not keep the receiver: scan its code each time.';
      return;
    }
    this.record = record;
    this.note.textContent = `${offer.name} remembers this phone: open this page again to reconnect, no code needed.`;
  }

  async forget() {
    this.record = null;
    this.note.hidden = true;
    await KestrovaRemembered.forgetRecord(this.origin).catch(() => {});
  }
}
