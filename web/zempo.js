// The catalogue page: it searches a base through SRU on the server that serves it, lists the
// hits ten a page, and shows a record's fields. Labels follow the browser's language
// (Portuguese, Spanish or English), numbers its conventions.
'use strict';

const PAGE = 10;
const SRU = 'http://www.loc.gov/zing/srw/';
const DIAG = 'http://www.loc.gov/zing/srw/diagnostic/';
const FIELDS = 'http://zemporal.invalid/fields';

const TEXTS = {
  en: { heading: 'Catalogue', search: 'Search', anywhere: 'anywhere', title: 'title', author: 'author',
        subject: 'subject', none: 'Nothing found.', hits: (n) => `${n} ${n === '1' ? 'record' : 'records'}`,
        range: (a, b, n) => `${a}–${b} of ${n}`, field: 'Field', record: 'Record', failed: 'The server did not answer' },
  pt: { heading: 'Catálogo', search: 'Buscar', anywhere: 'qualquer campo', title: 'título', author: 'autor',
        subject: 'assunto', none: 'Nada encontrado.', hits: (n) => `${n} ${n === '1' ? 'registro' : 'registros'}`,
        range: (a, b, n) => `${a}–${b} de ${n}`, field: 'Campo', record: 'Registro', failed: 'O servidor não respondeu' },
  es: { heading: 'Catálogo', search: 'Buscar', anywhere: 'cualquier campo', title: 'título', author: 'autor',
        subject: 'materia', none: 'No se encontró nada.', hits: (n) => `${n} ${n === '1' ? 'registro' : 'registros'}`,
        range: (a, b, n) => `${a}–${b} de ${n}`, field: 'Campo', record: 'Registro', failed: 'El servidor no respondió' },
};

const language = (navigator.language || 'en').slice(0, 2).toLowerCase();
const T = TEXTS[language] || TEXTS.en;
const numbers = new Intl.NumberFormat(navigator.language || 'en');
const $ = (id) => document.getElementById(id);

let current = { base: '', cql: '', start: 1, total: 0 };

function cqlTerm(text) {
  return '"' + text.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';
}

async function sru(base, params) {
  const query = new URLSearchParams(Object.assign({ version: '1.2' }, params));
  const response = await fetch(`/${encodeURIComponent(base)}?${query}`);
  const doc = new DOMParser().parseFromString(await response.text(), 'application/xml');
  const message = doc.getElementsByTagNameNS(DIAG, 'message')[0];
  if (message) {
    const details = doc.getElementsByTagNameNS(DIAG, 'details')[0];
    throw new Error(message.textContent + (details ? `: ${details.textContent}` : ''));
  }
  return doc;
}

// A field's text as a reader sees it: its subfield marks as a catalogue card sets them apart
// (empty subfields and the first mark dropped, "^a" a semicolon, the others a comma).
function readable(text) {
  return text.replace(/(\^[0-9a-z])+(?=\^[0-9a-z])/gi, '').replace(/^\^[0-9a-z]/i, '').replace(/\^a/gi, '; ').replace(/\^[0-9a-z]/gi, ', ').trim();
}

// The field that names a record in the list, and the one under it: by the field table's names
// where the base has one, else by the tags of MARC and of the common CDS/ISIS layouts.
function pick(fields, names, tags) {
  return fields.find((f) => f.name && names.test(f.name) && readable(f.text)) ||
         fields.find((f) => tags.includes(f.tag) && readable(f.text));
}

function headline(fields) {
  const title = pick(fields, /t[ií]tulo|title|titre/i, ['245', '20', '18', '24']) ||
                fields.find((f) => readable(f.text)) || fields[0];
  const author = pick(fields, /autor|author|auteur/i, ['100', '110', '10', '16', '17']);
  return { title: title ? readable(title.text) : '', author: author && author !== title ? readable(author.text) : '' };
}

function fieldsOf(record) {
  return Array.from(record.getElementsByTagNameNS(FIELDS, 'field')).map((f) => ({
    tag: f.getAttribute('tag'), name: f.getAttribute('name'), text: f.textContent,
  }));
}

function showStatus(text, failed) {
  $('status').textContent = text;
  $('status').className = failed ? 'error' : '';
}

async function search(start) {
  current.start = start;
  $('record').hidden = true;
  $('hits').hidden = false;
  let doc;
  try {
    doc = await sru(current.base, { operation: 'searchRetrieve', query: current.cql, startRecord: String(start),
                                    maximumRecords: String(PAGE), recordSchema: 'fields' });
  } catch (error) {
    $('hits').replaceChildren();
    $('pages').hidden = true;
    showStatus(error.message || T.failed, true);
    return;
  }
  const count = doc.getElementsByTagNameNS(SRU, 'numberOfRecords')[0];
  current.total = count ? Number(count.textContent) : 0;
  const list = $('hits');
  list.replaceChildren();
  list.start = start;
  const records = Array.from(doc.getElementsByTagNameNS(FIELDS, 'record'));
  records.forEach((record, i) => {
    const line = headline(fieldsOf(record));
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.textContent = line.title || `MFN ${record.getAttribute('mfn')}`;
    link.dataset.position = String(start + i);
    link.addEventListener('click', () => show(start + i));
    item.append(link);
    if (line.author) {
      const more = document.createElement('div');
      more.className = 'more';
      more.textContent = line.author;
      item.append(more);
    }
    list.append(item);
  });
  showStatus(current.total === 0 ? T.none : T.hits(numbers.format(current.total)), false);
  const last = Math.min(start + PAGE - 1, current.total);
  $('pages').hidden = current.total <= PAGE;
  $('range').textContent = T.range(numbers.format(start), numbers.format(last), numbers.format(current.total));
  $('previous').disabled = start <= 1;
  $('next').disabled = last >= current.total;
}

async function show(position) {
  let doc;
  try {
    doc = await sru(current.base, { operation: 'searchRetrieve', query: current.cql, startRecord: String(position),
                                    maximumRecords: '1', recordSchema: 'fields' });
  } catch (error) {
    showStatus(error.message || T.failed, true);
    return;
  }
  const record = doc.getElementsByTagNameNS(FIELDS, 'record')[0];
  if (!record) return;
  const body = $('fields').tBodies[0];
  body.replaceChildren();
  for (const field of fieldsOf(record)) {
    const row = body.insertRow();
    const head = document.createElement('th');
    head.textContent = field.name || `${T.field} ${field.tag}`;
    const tag = document.createElement('td');
    tag.className = 'tag';
    tag.textContent = field.tag;
    const text = document.createElement('td');
    text.textContent = readable(field.text);
    row.append(head, tag, text);
  }
  $('record-title').textContent = `${T.record} ${numbers.format(Number(record.getAttribute('mfn')))}`;
  $('hits').hidden = true;
  $('pages').hidden = true;
  $('record').hidden = false;
}

async function loadBases() {
  const doc = await sru('', { operation: 'explain' });
  const select = $('base');
  for (const base of doc.getElementsByTagNameNS('http://zemporal.invalid/bases', 'base')) {
    const option = document.createElement('option');
    option.value = option.textContent = base.getAttribute('name');
    select.append(option);
  }
}

function applyLanguage() {
  document.documentElement.lang = TEXTS[language] ? language : 'en';
  $('heading').textContent = T.heading;
  $('go').textContent = T.search;
  for (const option of $('index').options) option.textContent = T[option.dataset.label] || option.textContent;
}

$('search').addEventListener('submit', (event) => {
  event.preventDefault();
  const text = $('query').value.trim();
  if (!text) return;
  current.base = $('base').value;
  current.cql = `${$('index').value} all ${cqlTerm(text)}`;
  search(1);
});
$('previous').addEventListener('click', () => search(Math.max(1, current.start - PAGE)));
$('next').addEventListener('click', () => search(current.start + PAGE));
$('back').addEventListener('click', () => search(current.start));

applyLanguage();
loadBases().catch((error) => showStatus(error.message || T.failed, true));
