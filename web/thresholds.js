// The deviations at which the tracker's rules change, as the page's meter
// marks them. The library keeps them as constants in its sources, out of
// reach of the page; web/test/page.test.mjs fails when these differ.
export const THRESHOLDS = Object.freeze([
    { g: 0.5, short: '0.5', why: '0.5 g: a thrust needs more' },
    { g: 0.8, short: '0.8', why: '0.8 g: a stroke starts here' },
    { g: 2, short: '2', why: '2 g: a lift this strong counts for a repeat' },
]);
