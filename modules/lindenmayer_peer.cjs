// The JS peer of the field (npm "lindenmayer", installed from the lock file
// of tests/web into build/npm, as scripts/lib/common.sh's sprout_web_npm
// does for the page's tests) on the rules of Modules_bench.cpp, counted the same way:
// every module each step writes, a second. Run beside that benchmark:
//   node modules/lindenmayer_peer.cjs [tree steps] [bush steps]
// It prints one line per rule, "peer | rule | modules | seconds | modules/s".
'use strict';
const path = require('path');
const LSystem = require(path.join(__dirname, '../build/npm/node_modules/lindenmayer'));

const treeSteps = Number(process.argv[2] || 18);
const bushSteps = Number(process.argv[3] || 11);

function lengthOf(ls) {
  const word = ls.getRaw();
  return word.length;
}

function timed(name, ls, steps) {
  let modules = 0;
  const start = process.hrtime.bigint();
  for (let k = 0; k < steps; ++k) {
    ls.iterate();
    modules += lengthOf(ls);
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(`peer | ${name} | ${modules} | ${seconds.toFixed(3)} | ${(modules / seconds).toExponential(3)}`);
}

// The parametric tree: A(l, w) and its two kinds of branch, B and C.
const r1 = 0.9, r2 = 0.6, a0 = 45, a2 = 45, d = 137.5, wr = 0.707;
const m = (symbol, ...params) => ({symbol, params});
const tree = new LSystem({
  axiom: [m('A', 1, 10)],
  productions: {
    A: ({params: [l, w]}) => [m('!', w), m('F', l), m('['), m('&', a0),
      m('B', l * r2, w * wr), m(']'), m('/', d), m('A', l * r1, w * wr)],
    B: ({params: [l, w]}) => [m('!', w), m('F', l), m('['), m('-', a2), m('$'),
      m('C', l * r2, w * wr), m(']'), m('C', l * r1, w * wr)],
    C: ({params: [l, w]}) => [m('!', w), m('F', l), m('['), m('+', a2), m('$'),
      m('B', l * r2, w * wr), m(']'), m('B', l * r1, w * wr)],
  },
});
timed('parametric tree', tree, treeSteps);

// The stochastic bush.
const bush = new LSystem({
  axiom: 'X',
  productions: {
    X: {successors: [
      {weight: 1, successor: 'F[+X]F[-X]+X'},
      {weight: 1, successor: 'F[-X]F[-X]+X'},
      {weight: 1, successor: 'F[-X]F+X'},
    ]},
    F: 'FF',
  },
});
timed('stochastic bush', bush, bushSteps);
