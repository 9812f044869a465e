// The PC speaker's voice in the browser: the speaker synthesiser (speaker.wasm) renders the
// machine's timestamped changes a small, fixed delay behind the machine clock, so that each
// change lands at its own time. Loaded as an AudioWorklet module; where the browser has no
// AudioWorklet the page runs the same SpeakerVoice in a ScriptProcessorNode.
//
// The audio thread has no machine clock of its own. Every message carries the machine time it
// was sent at; as a message is only ever late, never early, the highest (machine time - audio
// time) seen is the best guess of the offset between the two clocks. It leaks slowly, so that
// it follows the drift between the sound card's crystal and the machine's clock.
'use strict';

const kSampleRate = 48000;
const kLeakPerUs = 2e-4;      // the offset estimate may sink by 200 us a second
const kReanchorUs = 30000;    // further off than this, the stream is set back onto the clock
const kMaxDelayUs = 50000;
const kDelayEasePerUs = 1e-4;  // a delay grown by a late change eases back by 0.1 ms a second
const kSettleUs = 200000;      // after a rest the device may first ask for more than usual
const kReportEveryUs = 250000;

class SpeakerVoice {
  // blockUs: the longest stretch rendered at one time, which the delay must cover.
  constructor(wasmBytes, blockUs) {
    const module = new WebAssembly.Module(wasmBytes);
    const instance = new WebAssembly.Instance(module, {
      wasi_snapshot_preview1: {proc_exit() { throw new Error('speaker module exited'); }},
    });
    this.x = instance.exports;
    this.x._initialize();
    this.voice = this.x.voice_new();
    this.blockUs = blockUs;
    this.minDelayUs = blockUs + 4000;  // the device's own timing wavers by a few ms
    this.delayUs = this.minDelayUs;
    this.lastClockUs = null;
    this.reset();
    this.pending = [];  // times of changes not yet rendered, for the latency figures
    this.stats = {changes: 0, late: 0, nonSilent: 0, latencySumUs: 0, latencyMaxUs: 0, delayUs: 0};
    this.lastReportUs = 0;
    this.samples = null;  // the module's rendered block
  }

  // The clocks no longer match (the audio was suspended): estimate afresh.
  reset() {
    this.resetUs = this.lastClockUs === null ? 0 : this.lastClockUs;
    this.lateClockUs = -1;
    this.lateNeedUs = 0;
    this.offset = null;
    this.offsetAt = 0;
    this.pos = null;  // machine time of the next sample
  }

  observe(machineUs, clockUs) {
    const estimate = machineUs - clockUs;
    if (this.offset === null) {
      this.offset = estimate;
    } else {
      this.offset = Math.max(estimate, this.offset - (clockUs - this.offsetAt) * kLeakPerUs);
    }
    this.offsetAt = clockUs;
  }

  change(timeUs, divisor, clockUs) {
    this.observe(timeUs, clockUs);
    // Already past: it sounds at once, and the delay grows so that the next one is on time;
    // once for the changes that came together, and not while the stream settles after a rest.
    if (this.pos !== null && timeUs < this.pos) {
      this.stats.late++;
      const need = this.pos - timeUs + 500;
      const grown = clockUs === this.lateClockUs ? this.lateNeedUs : 0;
      if (need > grown && clockUs - this.resetUs > kSettleUs) {
        this.delayUs = Math.min(this.delayUs + need - grown, kMaxDelayUs);
        this.lateClockUs = clockUs;
        this.lateNeedUs = need;
      }
    }
    this.x.voice_change(this.voice, timeUs, divisor);
    if (this.pending.length < 4096) this.pending.push(timeUs);
  }

  // Fills out (floats) with the samples due at clockUs on the audio clock; returns a report of
  // the figures every quarter of a second, else null.
  render(out, clockUs) {
    const n = out.length;
    if (this.offset === null) {
      out.fill(0);
      return null;
    }
    if (this.lastClockUs !== null && clockUs > this.lastClockUs) {
      this.delayUs = Math.max(this.minDelayUs, this.delayUs - (clockUs - this.lastClockUs) * kDelayEasePerUs);
    }
    this.lastClockUs = clockUs;
    const target = clockUs + this.offset - this.delayUs;
    if (this.pos === null || Math.abs(target - this.pos) > kReanchorUs) {
      this.pos = target;
    } else {
      this.pos += (target - this.pos) / 16;  // small steps: inaudible on a square wave
    }
    const start = this.pos;
    const at = this.x.voice_render(this.voice, start, n);
    if (!this.samples || this.samples.byteOffset !== at || this.samples.length !== n) {
      this.samples = new Int16Array(this.x.memory.buffer, at, n);  // the module's memory never grows
    }
    const samples = this.samples;
    let loud = 0;
    for (let i = 0; i < n; ++i) {
      out[i] = samples[i] / 32768;
      if (samples[i] !== 0) ++loud;
    }
    this.pos = start + (n * 1e6) / kSampleRate;
    this.stats.nonSilent += loud;
    // From the change to the block that sounds it, on the machine clock.
    const now = clockUs + this.offset;
    while (this.pending.length > 0 && this.pending[0] < this.pos) {
      const latency = Math.max(0, now - this.pending.shift());
      this.stats.changes++;
      this.stats.latencySumUs += latency;
      this.stats.latencyMaxUs = Math.max(this.stats.latencyMaxUs, latency);
    }
    if (clockUs - this.lastReportUs < kReportEveryUs) return null;
    this.lastReportUs = clockUs;
    this.stats.delayUs = this.delayUs;
    return Object.assign({}, this.stats);
  }
}

if (typeof registerProcessor === 'function') {
  class SpeakerProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super();
      // The audio thread renders a few 128-sample quanta at a time.
      try {
        this.voice = new SpeakerVoice(options.processorOptions.wasm, 4 * (128e6 / kSampleRate));
      } catch (e) {
        this.port.postMessage({failed: String(e && e.stack || e)});
        throw e;
      }
      this.port.onmessage = (e) => {
        const m = e.data;
        const clockUs = currentTime * 1e6;
        if (m.type === 'change') this.voice.change(m.t, m.d, clockUs);
        else if (m.type === 'clock') this.voice.observe(m.now, clockUs);
        else if (m.type === 'reset') this.voice.reset();
      };
    }
    process(inputs, outputs) {
      const report = this.voice.render(outputs[0][0], currentTime * 1e6);
      if (report) this.port.postMessage(report);
      return true;
    }
  }
  registerProcessor('kal-speaker', SpeakerProcessor);
} else if (typeof globalThis !== 'undefined') {
  globalThis.KalSpeakerVoice = SpeakerVoice;
}
