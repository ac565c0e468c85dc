// Node's WHATWG URL on the same urltestdata.json cases and in the same way as
// url_parse_bench.cpp: base text (if any) parsed with the input, the file repeated, best round.
// Usage: node node_url_bench.mjs <urltestdata.json>. Prints key=value lines.
import { readFileSync } from "node:fs";

const cases = JSON.parse(readFileSync(process.argv[2], "utf8")).filter((c) => typeof c === "object");

function conforms(c) {
  let url;
  try {
    url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
  } catch {
    return c.failure === true;
  }
  if (c.failure) return false;
  for (const key of ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"]) {
    if (url[key] !== c[key]) return false;
  }
  return true;
}

const conforming = cases.filter(conforms).length;

// Failing inputs throw, which is costly in JavaScript: valid URLs are also timed alone.
const valid = cases.filter((c) => !c.failure);
console.log(`cases=${cases.length}`);
console.log(`valid_cases=${valid.length}`);
console.log(`conforming=${conforming}`);
let sink = 0;
for (const [prefix, set] of [["", cases], ["valid_", valid]]) {
  const repeats = 200;
  const rounds = 7;
  let bestNs = Infinity;
  for (let round = 0; round < rounds; ++round) {
    const start = process.hrtime.bigint();
    for (let r = 0; r < repeats; ++r) {
      for (const c of set) {
        try {
          const url = c.base === null ? new URL(c.input) : new URL(c.input, c.base);
          sink += url.href.length;
        } catch {
          sink += 1;
        }
      }
    }
    const ns = Number(process.hrtime.bigint() - start);
    if (ns < bestNs) bestNs = ns;
  }
  const perCase = bestNs / (repeats * set.length);
  console.log(`${prefix}ns_per_case=${perCase.toFixed(1)}`);
  console.log(`${prefix}cases_per_second=${Math.round(1e9 / perCase)}`);
}
console.log(`checksum=${sink}`);
console.log(`node=${process.version}`);
