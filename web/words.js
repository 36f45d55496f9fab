// How the page counts things in words.

// "1 event", "2 events".
export const plural = (count, one, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;
