// SPDX-License-Identifier: MIT
// make serve: serves the site on 127.0.0.1 at a free port until stopped.
//   node tests/web/serve.mjs [FOLDER]     (default: build/web)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from './static_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = path.resolve(process.argv[2] ?? path.join(here, '..', '..', 'build', 'web'));
if (!fs.existsSync(path.join(folder, 'index.html'))) {
  console.error(`serve: ${folder} holds no site (index.html); make web builds it`);
  process.exit(2);
}
const server = await serve(folder);
console.log(`Isles is served at ${server.url} (from ${folder}); Ctrl+C stops.`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => server.close().then(() => process.exit(0)));
}
