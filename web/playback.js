// Replay's model: where playback is in a tracked recording, and what its
// events are at that point. No DOM: tested in Node.

// The grid sample at which an event is reported: an onset at its first
// sample, an end at the sample after its last (the one that ended it, or
// the recording's end).
export const reportedAt = (event) =>
    (event.phase === 'onset' ? event.firstIndex : event.lastIndex + 1);

// The number of entries of a sorted list whose key is at most `position`.
function countUpTo(list, key, position) {
    let low = 0;
    let high = list.length;
    while (low < high) {
        const mid = (low + high) >> 1;
        if (key(list[mid]) <= position) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// A recording's events, in the order the library gave them, looked up by
// position.
export class EventIndex {
    constructor(events) {
        this.all = events;
        this.ends = events.filter((e) => e.phase === 'end');
    }

    // The events reported after sample `from` up to sample `to` (from < to),
    // in order, as a live session would have given them.
    between(from, to) {
        const at = (position) => countUpTo(this.all, reportedAt, position);
        return this.all.slice(at(from), at(to));
    }

    // What the log shows at sample p: the number of events that ended by
    // then, and the one running at p (or null), which the log shows cut at p.
    at(p) {
        const started = countUpTo(this.ends, (e) => e.firstIndex, p);
        const running = started > 0 && this.ends[started - 1].lastIndex > p
            ? this.ends[started - 1] : null;
        return { complete: running ? started - 1 : started, running };
    }

    // The action of the next onset after sample p, or null.
    nextMoveAfter(p) {
        return this.all.find((e) => e.phase === 'onset' && e.firstIndex > p)?.action ?? null;
    }
}

const MS_PER_SECOND = 1000;

// The position of playback through `count` samples at `rate` samples a
// second, advanced by the time between frames.
export class Playback {
    constructor(count, rate) {
        this.count = count;
        this.rate = rate;
        this.position = 0;
        this.playing = false;
        this.carry = 0; // a part of a sample due but not shown yet
        this.lastTick = null;
    }

    get last() {
        return this.count - 1;
    }

    setPlaying(playing, now) {
        this.playing = playing && this.count > 0;
        if (this.playing && this.position >= this.last) {
            this.position = 0;
        }
        this.lastTick = now;
        this.carry = 0;
    }

    seek(position) {
        this.position = Math.max(0, Math.min(this.last, Math.floor(position)));
    }

    // Advances by the time since the last tick (ms, as performance.now()
    // and animation frames give it); returns whether it is still playing.
    // A frame's time may be earlier than the moment play was pressed: it
    // then advances nothing.
    tick(now) {
        if (!this.playing) {
            return false;
        }
        const due = (Math.max(0, now - this.lastTick) / MS_PER_SECOND) * this.rate + this.carry;
        this.lastTick = Math.max(this.lastTick, now);
        const whole = Math.floor(due);
        this.carry = due - whole;
        this.position = Math.min(this.last, this.position + whole);
        if (this.position === this.last) {
            this.playing = false;
        }
        return true;
    }
}
