// The web page in a real browser: headless Chromium types a word, sees the hits, opens a
// record, with the names of a base's field table. Usage: node page_test.mjs URL CHROMIUM WORD EXPECTED_HITS EXPECTED_TEXT
// URL is the page's address on a loopback server; EXPECTED_TEXT must stand in the record
// view of the first hit. Exit 0 when every check holds; each failure is one line.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [url, chromium, word, expectedHits, expectedText] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

const profile = mkdtempSync(join(tmpdir(), 'zempo-page-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--lang=pt-BR'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true, userDataDir: profile,
                                         env: Object.assign({}, process.env, { LANGUAGE: 'pt_BR', LANG: 'pt_BR.UTF-8' }) });
const timer = setTimeout(() => { console.log('page test: timed out'); process.exit(2); }, 150000);
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(45000);  // a busy machine starts a browser slowly
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'networkidle0' });
  // The bases come from the server's explain record.
  await page.waitForFunction(() => document.querySelectorAll('#base option').length > 0);
  const language = await page.evaluate(() => navigator.language);
  const button = await page.$eval('#go', (b) => b.textContent);
  check(!language.startsWith('pt') || button === 'Buscar', `the search button reads "${button}" under ${language}`);

  await page.select('#base', 'demo');
  await page.type('#query', word);
  await page.click('#go');
  await page.waitForFunction(() => document.querySelector('#status').textContent !== '');
  const status = await page.$eval('#status', (s) => s.textContent);
  const hits = await page.$$eval('#hits li a', (links) => links.map((a) => a.textContent));
  check(status.startsWith(expectedHits + ' '), `the status says "${status}", not ${expectedHits} hits`);
  check(hits.length === Number(expectedHits), `${hits.length} hits listed, not ${expectedHits}`);

  await page.$eval('#hits li a', (a) => a.click());
  await page.waitForSelector('#record:not([hidden])');
  const cells = await page.$$eval('#fields td', (tds) => tds.map((td) => td.textContent));
  check(cells.some((c) => c.includes(expectedText)), `the record view lacks "${expectedText}": ${cells.join(' | ')}`);
  const title = await page.$eval('#record-title', (h) => h.textContent);
  check(/\d/.test(title), `the record view has no MFN in its title: "${title}"`);

  // Back to the list, and a word that finds nothing says so.
  await page.click('#back');
  await page.waitForSelector('#hits:not([hidden])');
  await page.$eval('#query', (q) => { q.value = ''; });
  await page.type('#query', 'zzzzqqqq');
  await page.click('#go');
  await page.waitForFunction(() => document.querySelectorAll('#hits li').length === 0 &&
                                   /encontrado|found/i.test(document.querySelector('#status').textContent));
  // Paging: a word of many records lists them ten at a time, the next page from the 11th.
  await page.$eval('#query', (q) => { q.value = ''; });
  await page.type('#query', 'de');
  await page.click('#go');
  await page.waitForFunction(() => !document.querySelector('#pages').hidden);
  const total = Number((await page.$eval('#status', (s) => s.textContent)).match(/\d+/)[0]);
  const firstPage = await page.$$eval('#hits li a', (links) => links.map((a) => a.dataset.position));
  check(total > 10 && firstPage.length === 10 && firstPage[0] === '1', `the first page: ${total} hits, ${firstPage}`);
  await page.click('#next');
  await page.waitForFunction(() => document.querySelector('#hits li a')?.dataset.position === '11');
  const secondPage = await page.$$eval('#hits li a', (links) => links.map((a) => a.dataset.position));
  check(secondPage.length === Math.min(10, total - 10) && secondPage[0] === '11', `the second page: ${secondPage}`);
  const previous = await page.$eval('#previous', (b) => b.disabled);
  check(!previous, 'the way back to the first page is closed');

  // A base with a field table: the record view names its fields.
  await page.select('#base', 'biblo');
  // The list of the last search goes first: waiting for hits must wait for this search's.
  await page.$eval('#hits', (list) => list.replaceChildren());
  await page.$eval('#query', (q) => { q.value = ''; });
  await page.type('#query', 'estratégico');
  await page.click('#go');
  await page.waitForFunction(() => document.querySelectorAll('#hits li a').length > 0);
  await page.$eval('#hits li a', (a) => a.click());
  await page.waitForSelector('#record:not([hidden])');
  const names = await page.$$eval('#fields th', (ths) => ths.map((th) => th.textContent));
  check(names.includes('Título (monografia)'), `the record view lacks the field table's names: ${names.slice(0, 8).join(' | ')}`);
  check(errors.length === 0, `script errors: ${errors.join('; ')}`);
} catch (error) {
  failures.push(String(error));
} finally {
  clearTimeout(timer);
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
for (const f of failures) console.log(`page test: ${f}`);
console.log(failures.length === 0 ? 'page test: every check held' : `page test: ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
