// The bell: a short tone through Web Audio (unless muted) and a flash of
// the frame around the terminal; and a lower tone for a key the page
// cannot take (the held keys full).

export class Bell {
  /** @param {HTMLElement} frame @param {HTMLInputElement} mute */
  constructor(frame, mute) {
    this.frame = frame;
    this.mute = mute;
    this.rings = 0;
    this.tones = 0;
    this.refusals = 0;
    /** @type {AudioContext | undefined} */
    this.audio = undefined;
    mute.checked = localStorage.getItem("kavorin-mute") === "1";
    mute.addEventListener("change", () => localStorage.setItem("kavorin-mute", mute.checked ? "1" : "0"));
    // Browsers let a page make sound only after the user did something in it.
    const wake = () => void this.#context()?.resume();
    addEventListener("keydown", wake, { capture: true });
    addEventListener("pointerdown", wake, { capture: true });
  }

  #context() {
    if (!this.audio && typeof AudioContext !== "undefined") this.audio = new AudioContext();
    return this.audio;
  }

  /** The frame's flash, and the tone unless muted. @param {number} hz @returns {boolean} sounded */
  #sound(hz) {
    this.frame.classList.add("flash");
    setTimeout(() => this.frame.classList.remove("flash"), 150);
    if (this.mute.checked) return false;
    const audio = this.#context();
    if (!audio || audio.state !== "running") return false;
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = "square";
    tone.frequency.value = hz;
    gain.gain.value = 0.08;
    tone.connect(gain).connect(audio.destination);
    const now = audio.currentTime;
    tone.start(now);
    tone.stop(now + 0.12);
    return true;
  }

  /** The program's bell. */
  ring() {
    ++this.rings;
    if (this.#sound(800)) ++this.tones;
  }

  /** A key refused by the page itself. */
  refuse() {
    ++this.refusals;
    this.#sound(220);
  }
}
